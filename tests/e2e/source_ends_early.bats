# A source that delivers fewer bytes than the length settled at the start,
# because it was cut short during the copy or holds less than its size says,
# ends the run with the read error and exit code 1; what was copied stays,
# and nothing outside it changes. A file of /sys, whose size says nothing,
# is read to its end instead (stream_sources.bats).
# Read errors elsewhere: of read() in read_write_faults.bats, over the
# kernel's copy in kernel_copy_faults.bats, a failing disk in
# failing_medium.bats, a rescue that goes on past them in rescue*.bats.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern pattern.bin 60000
  # Old destination bytes that differ from the source's at every offset.
  make_other_pattern old.bin 70000
}

teardown() {
  finish_held
}

# check_truncated AT SIZE ARGS PIECES: copies in.bin, a fresh copy of
# pattern.bin, onto out.bin, a fresh copy of old.bin, with the ARGS; the run
# is held at its read of in.bin that starts at byte AT while in.bin is cut
# to SIZE bytes. The read is told by its bytes, not by its number: Wine
# reads the head of a file as it opens it.
# The kernel's copy is refused, so that reads do the copy block by block.
# PIECES are out.bin's expected pieces.
check_truncated() {
  cp pattern.bin in.bin
  cp old.bin out.bin
  # shellcheck disable=SC2086
  start_held "$(no_kernel_copy in.bin),read:in.bin:@$1-$1:hold" in.bin out.bin $3
  truncate -s "$2" in.bin
  finish_held
  cp held.stdout stdout
  expect_status 1
  expect_lines "$read_error"
  # shellcheck disable=SC2086 # the pieces are words
  expect_out $4
}

@test "a source cut short during the copy is a read error, and what was copied stays" {
  skip_without_fault_shim
  check_cases check_truncated <<'CASES'
16384|20000||pattern.bin:0:20000 old.bin:20000
16384|16384||pattern.bin:0:16384 old.bin:16384
32768|0||pattern.bin:0:32768 old.bin:32768
17384|30000|-s 1000 -d 7|old.bin:0:7 pattern.bin:1000:29000 old.bin:29007
16384|20000|-l 50000 -seekeof|pattern.bin:0:20000 old.bin:20000
CASES
}

# check_less_than_size ARGS LINES PIECES: copies in.bin, which holds 4 bytes
# but says it holds 4096, onto out.bin, a fresh copy of old.bin, with the
# ARGS. LINES are the expected lines: "-" for none, else "warning" for the
# shortened length and "read" for the read error; PIECES are out.bin's
# expected pieces.
check_less_than_size() {
  cp old.bin out.bin
  # shellcheck disable=SC2086
  FERRIX_FAULTS=stat:in.bin:1+:size=4096 LD_PRELOAD=$FERRIX_FAULT_SHIM \
    run_ferrix in.bin out.bin $1
  local expected=()
  [[ $2 != *warning* ]] || expected+=("$shortened")
  [[ $2 != *read* ]] || expected+=("$read_error")
  expect_lines "${expected[@]}"
  if [ "$2" = - ]; then expect_status 0; else expect_status 1; fi
  # shellcheck disable=SC2086
  expect_out $3
}

@test "a source holding less than its reported size is a read error" {
  skip_without_fault_shim
  printf 'abcd' >in.bin
  check_cases check_less_than_size <<'CASES'
|read|in.bin:0:4 old.bin:4
-l 16|read|in.bin:0:4 old.bin:4
-s 1 -d 2 -l 3000|read|old.bin:0:2 in.bin:1:3 old.bin:5
-s 100|read|old.bin:0
-l 5000 -seekeof|warning read|in.bin:0:4 old.bin:4
-l 4|-|in.bin:0:4 old.bin:4
-s 2 -l 2|-|in.bin:2:2 old.bin:2
CASES
}

# check_grown NTH ARGS: copies in.bin, which holds 4 bytes but says it
# holds 4096, onto out.bin, a fresh copy of old.bin, with the ARGS. Should
# the run ever reach its NTHth kernel copy from in.bin, which would
# come after the copy came back short, in.bin grows meanwhile. The run must
# end with the read error all the same, without a byte that came late.
check_grown() {
  printf 'abcd' >in.bin
  cp old.bin out.bin
  # shellcheck disable=SC2086
  if start_held "stat:in.bin:1+:size=4096,ficlonerange:in.bin:1+:95,copy_file_range:in.bin:$1:hold" \
    in.bin out.bin $2; then
    printf 'LATE' >>in.bin
    finish_held
  fi
  cp held.stdout stdout
  expect_lines "$read_error"
  expect_status 1
  expect_out in.bin:0:4 old.bin:4
}

@test "a source that grows after the copy came back short is still a read error" {
  skip_unless_posix "the run is held at the kernel's copy, which Windows lacks"
  skip_without_fault_shim
  # A watchdog: a run that keeps waiting for the source to grow ends here.
  FERRIX_LAUNCHER="timeout 20"
  # The first kernel copy takes the 4 bytes, the second finds the end; with
  # -progress the copy goes in steps, each a call of its own.
  check_cases check_grown <<'CASES'
3|
3|-progress
CASES
}

@test "a file under /sys that holds less than its size is read to its end" {
  skip_unless_posix "/sys is Linux's"
  local sys=/sys/devices/system/cpu/online
  [ -r "$sys" ] || skip "$sys cannot be read here"
  cat "$sys" >content
  local real reported
  real=$(stat -c %s content)
  reported=$(stat -c %s "$sys")
  [ "$reported" -gt "$real" ] || skip "$sys reports $reported bytes for $real"
  local name
  name=$(realpath --relative-to=. "$sys")
  # Its size says nothing: what it holds is copied, -l shortened to that.
  run_ferrix "$name" out.bin -l 16
  expect_status 0
  expect_lines "*** Warning: Length shortend to source size minus source offset !"
  cmp content out.bin
}
