# -verify on ordinary files: a copy that landed passes with one line on
# standard error that says how much was verified, whatever the range and
# the way of copying; a destination that fails to read back
# is told as bytes that differ; one that cannot be read back at all is
# refused before anything is written; the read-back shows its own progress
# phase and reports an interrupt. The lying media are in
# verify_lying_media.bats.

load helpers

# The files of every test, made once: Perl takes seconds for each.
setup_file() {
  cd "$BATS_FILE_TMPDIR" || return 1
  make_pattern in.bin 3145728
  make_other_pattern old.bin 4194304
  cat in.bin in.bin in.bin in.bin >in12.bin
}

fixture() {
  cp "$BATS_FILE_TMPDIR"/{in,old,in12}.bin .
}

teardown() {
  [ -z "${reader:-}" ] || kill "$reader" 2>/dev/null || true
  finish_held
}

# check_verified ARGS RULES PIECES VERIFIED: with old.bin as out.bin, the
# run with the arguments ARGS and -verify under the fault shim's RULES (none
# where empty) succeeds with nothing on standard output and the one line
# that VERIFIED bytes were verified on standard error, and out.bin holds
# the PIECES.
check_verified() {
  local args pieces
  read -ra args <<<"$1"
  read -ra pieces <<<"$3"
  cp old.bin out.bin
  if [ -n "$2" ]; then
    FERRIX_FAULTS=$2 LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix in.bin out.bin "${args[@]}" -verify
  else
    run_ferrix in.bin out.bin "${args[@]}" -verify
  fi
  expect_status 0
  expect_lines
  expect_lines_in "$BATS_TEST_TMPDIR/stderr" "ferrix: verified $4 bytes of \"out.bin\""
  expect_out "${pieces[@]}"
}

@test "a copy that landed passes the read-back, which says how much it verified" {
  # The gap before the offset is written, and verified, as zeros; a rescue
  # verifies what it rescued.
  check_cases check_verified <<'CASES'
||in.bin old.bin:3145728|3145728
-s 1000 -l 2000000 -d 5||old.bin:0:5 in.bin:1000:2000000 old.bin:2000005|2000000
-d 5000000||old.bin zeros:805696 in.bin|3951424
-deof -l 10||old.bin in.bin:0:10|10
-l 0 -s 3145727 -d 4194304||old.bin in.bin:3145727|1
-rescue -d 7||old.bin:0:7 in.bin old.bin:3145735|3145728
-rescue -s 513 -d 4194305||old.bin zeros:1 in.bin:513|3145216
CASES
}

@test "a copy that reads through the program, not the kernel, is read back alike" {
  skip_without_fault_shim
  check_cases check_verified <<'CASES'
-d 3|sendfile:in.bin:1+:22|old.bin:0:3 in.bin old.bin:3145731|3145728
-rescue|read:in.bin:1:short|in.bin old.bin:3145728|3145728
CASES
}

@test "a rescue verifies what it rescued and reports the unreadable as ever" {
  skip_without_fault_shim
  cp old.bin out.bin
  FERRIX_FAULTS=read:in.bin:@1048576-1049087:5 LD_PRELOAD=$FERRIX_FAULT_SHIM \
    run_ferrix in.bin out.bin -rescue -verify
  expect_status 1
  expect_lines '*** Warning: Cannot read bytes 1048576 to 1049087 of "IN.BIN" !' \
    '*** ERROR: 512 bytes of "IN.BIN" could not be read !'
  expect_lines_in "$BATS_TEST_TMPDIR/stderr" 'ferrix: verified 3145216 bytes of "out.bin"'
  expect_out in.bin:0:1048576 old.bin:1048576:512 in.bin:1049088 old.bin:3145728
}

@test "a destination that fails to read back differs from what was written" {
  skip_without_fault_shim
  # The window of 1 MiB that holds the failing byte is told, for a copy
  # and for a rescue, whose blocks here begin where the windows do.
  local args
  for args in "" "-rescue -d 1048576"; do
    cp old.bin out.bin
    # shellcheck disable=SC2086
    FERRIX_FAULTS=read:out.bin:@2100000-2100000:5 LD_PRELOAD=$FERRIX_FAULT_SHIM \
      run_ferrix in.bin out.bin $args -verify
    expect_status 1
    expect_lines '*** Warning: Bytes 2097152 to 3145727 of "OUT.BIN" differ after writing !' \
      '*** ERROR: Cannot write "OUT.BIN" !'
    # The reason, and no word of success.
    expect_lines_in "$BATS_TEST_TMPDIR/stderr" \
      'ferrix: "out.bin": it did not read back as written'
  done
}

@test "a destination that cannot be read back is refused before it is written" {
  skip_unless_posix "FIFOs"
  rm -f pipe ready got
  mkfifo pipe
  perl -e 'use Fcntl; sysopen(my $f, "pipe", O_RDWR) or die;
           open(my $r, ">", "ready") or die; close $r; sleep 30;' &
  reader=$!
  while [ ! -e ready ]; do sleep 0.02; done
  run_ferrix in.bin pipe -verify
  expect_status 1
  expect_lines '*** ERROR: Cannot open/create "PIPE" !'
  run_ferrix in.bin pipe -verify -rescue
  expect_status 1
  expect_lines '*** ERROR: Cannot open/create "PIPE" !'
  # Nothing was written: the FIFO holds no byte.
  [ "$(perl -e 'use Fcntl; sysopen(my $f, "pipe", O_RDONLY | O_NONBLOCK) or die;
                print sysread($f, my $b, 1) // 0')" = 0 ]
}

@test "the read-back shows a phase of its own" {
  skip_without_fault_shim
  # Each read of out.bin waits 5 ms for every 16 KiB, so reading 12 MiB
  # back takes two seconds, with two reads at a time; the copy before it
  # shows nothing, taking less than one.
  cp old.bin out.bin
  FERRIX_FAULTS=read:out.bin:1+:delay LD_PRELOAD=$FERRIX_FAULT_SHIM \
    run_ferrix in12.bin out.bin -verify -progress
  expect_status 0
  expect_lines
  cmp in12.bin out.bin
  tr -d '\r' <stderr >lines
  # The copy's summary, the read-back's lines, the word that it verified.
  head -n 1 lines | grep -Eq '^ferrix: copied 12582912 bytes in [0-9]+\.[0-9] s'
  grep -Eq '^verifying: [0-9]+ of 12582912 bytes \([0-9]+%\), [0-9.]+ [KMGi]*B/s, [0-9]:[0-9]{2} elapsed, [0-9]:[0-9]{2} left' lines
  tail -n 2 lines | head -n 1 | grep -Eq '^verifying: 12582912 of 12582912 bytes \(100%\), '
  tail -n 1 lines | grep -qx 'ferrix: verified 12582912 bytes of "out.bin"'
  [ "$(grep -vc '^verifying: ' lines)" -eq 2 ]
}

# check_stopped RULE ARGS FIRST...: a stop requested while the run stands at
# the call that the fault shim's RULE holds ends it once the read-back
# begins, with bytes FIRST, or any other FIRST given, to the last written
# told not yet verified.
check_stopped() {
  local args first
  read -ra args <<<"$2"
  cp old.bin out.bin
  start_held "$1" in.bin out.bin "${args[@]}" -verify
  # A background job ignores Ctrl-C's signal; the request to end is the same.
  kill -TERM "$held_pid"
  finish_held
  expect_status 1
  for first in $3; do
    expect_lines_in held.stdout >/dev/null \
      "*** ERROR: Interrupted; bytes $first to 3145727 of \"OUT.BIN\" not yet verified !" &&
      return 0
  done
  expect_lines_in held.stdout \
    "*** ERROR: Interrupted; bytes ${3%% *} to 3145727 of \"OUT.BIN\" not yet verified !"
}

@test "a stop request during the read-back reports the bytes not yet verified" {
  skip_unless_posix "a stop request on Windows is a console event, not a signal"
  skip_without_fault_shim
  # Two readers take every other MiB, and the first read of each waits:
  # the first MiB is read when the request comes, the second too unless
  # its reader had not begun then. A rescue's last read of the source is
  # held and then goes through: the rescue is done, and none of its bytes
  # is verified.
  check_cases check_stopped <<'CASES'
read:out.bin:1:hold||1048576 2097152
read:in.bin:@3145727-3145727:hold|-rescue|0
CASES
}
