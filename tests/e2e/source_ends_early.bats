# A source that delivers fewer bytes than the length settled at the start,
# because it was cut short during the copy or holds less than its size says,
# ends the run with the read error and exit code 1; what was copied stays,
# and nothing outside it changes.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern pattern.bin 60000
  # Old destination bytes that differ from the source's at every offset.
  perl -e 'print map { chr((7 * $_ + 3) % 256) } 0 .. 69999' >old.bin
  held_pid=
}

teardown() {
  if [ -n "$held_pid" ]; then
    rm -f "$BATS_TEST_TMPDIR/held"
    wait "$held_pid" || true
  fi
}

read_error='*** ERROR: Cannot read "IN.BIN" !'

# run_truncated_at READ SIZE ARGS...: runs the program, holds it at its
# READth read of in.bin, cuts in.bin to SIZE bytes meanwhile and lets it go.
# The kernel's copy is refused, so that reads do the copy block by block.
run_truncated_at() {
  local nth=$1 size=$2
  shift 2
  FERRIX_FAULT_HOLD=$BATS_TEST_TMPDIR/held \
    FERRIX_FAULTS=sendfile:in.bin:1+:22,read:in.bin:$nth:hold \
    LD_PRELOAD=$FERRIX_FAULT_SHIM "$FERRIX" "$@" \
    </dev/null >stdout 2>stderr &
  held_pid=$!
  local tries
  for ((tries = 0; tries < 500; ++tries)); do
    [ -e held ] && break
    kill -0 "$held_pid" 2>/dev/null || break
    sleep 0.02
  done
  [ -e held ] || { echo "the run never reached read $nth of in.bin"; return 1; }
  truncate -s "$size" in.bin
  rm held
  status=0
  wait "$held_pid" || status=$?
  held_pid=
}

@test "a source cut short during the copy is a read error, and what was copied stays" {
  skip_unless_posix "the run is held by the fault shim"
  # Each case: the read that is held, the size the source is cut to, the
  # arguments after the names, and out.bin's expected pieces.
  local case nth size args pieces
  for case in '2|20000||pattern.bin:0:20000 old.bin:20000' \
    '2|16384||pattern.bin:0:16384 old.bin:16384' \
    '3|0||pattern.bin:0:32768 old.bin:32768' \
    '2|30000|-s 1000 -d 7|old.bin:0:7 pattern.bin:1000:29000 old.bin:29007' \
    '2|20000|-l 50000 -seekeof|pattern.bin:0:20000 old.bin:20000'; do
    IFS='|' read -r nth size args pieces <<<"$case"
    cp pattern.bin in.bin
    cp old.bin out.bin
    # shellcheck disable=SC2086
    run_truncated_at "$nth" "$size" in.bin out.bin $args
    expect_status 1 || { echo "case $case"; return 1; }
    expect_lines "$read_error" || { echo "case $case"; return 1; }
    # shellcheck disable=SC2086
    expect_out $pieces || { echo "case $case"; return 1; }
  done
}

@test "a source holding less than its reported size is a read error" {
  skip_unless_posix "the size is made up by the fault shim"
  printf 'abcd' >in.bin
  # Each case: the arguments after the names, the expected output lines
  # ("|" between them, "-" for none), and out.bin's expected pieces.
  local case args lines pieces expected=()
  for case in '|read|in.bin:0:4 old.bin:4' \
    '-l 16|read|in.bin:0:4 old.bin:4' \
    '-s 1 -d 2 -l 3000|read|old.bin:0:2 in.bin:1:3 old.bin:5' \
    '-s 100|read|old.bin:0' \
    '-l 5000 -seekeof|warning read|in.bin:0:4 old.bin:4' \
    '-l 4|-|in.bin:0:4 old.bin:4' \
    '-s 2 -l 2|-|in.bin:2:2 old.bin:2'; do
    IFS='|' read -r args lines pieces <<<"$case"
    cp old.bin out.bin
    # shellcheck disable=SC2086
    FERRIX_FAULTS=stat:in.bin:1+:size=4096 LD_PRELOAD=$FERRIX_FAULT_SHIM \
      run_ferrix in.bin out.bin $args
    expected=()
    [[ $lines != *warning* ]] ||
      expected+=('*** Warning: Length shortend to source size minus source offset !')
    [[ $lines != *read* ]] || expected+=("$read_error")
    if [ "$lines" = - ]; then expect_status 0; else expect_status 1; fi ||
      { echo "case $case"; return 1; }
    expect_lines "${expected[@]}" || { echo "case $case"; return 1; }
    # shellcheck disable=SC2086
    expect_out $pieces || { echo "case $case"; return 1; }
  done
}

@test "a file under /sys that holds less than its size ends with the read error" {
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
  run_ferrix "$name" out.bin -l 16
  expect_status 1
  expect_lines "*** ERROR: Cannot read \"$(tr a-z A-Z <<<"$name")\" !"
  cmp content out.bin
}
