#!/usr/bin/env bats
# The argument walk, the name check, the error line and the debug pause.

load helpers

@test "too few names end with the error line and exit code 1" {
  make_pattern A 10
  for args in "" "A" "A -s 4 -l 2" "-l 2 -seekeof A"; do
    # shellcheck disable=SC2086
    run_ferrix $args
    expect_lines "$too_few"
    expect_status 1
  done
  [ ! -e B ]
}

@test "a completed copy prints nothing and copies the source over the start" {
  make_pattern A 20
  printf 'abcdefghijklmnopqrstuvwxyz0123456789' >B
  run_ferrix A B
  expect_lines
  expect_status 0
  expect_hex B "$(od -An -tx1 -v A | tr -d ' \n')$(printf 'uvwxyz0123456789' | od -An -tx1 -v | tr -d ' \n')"
}

@test "names and options mix in any order and a third name is ignored" {
  make_pattern A 10
  for args in "A B -s 4" "-s 4 A B" "A -s 4 B" "A B C -s 4" "A -l 5 B -s 4 -l 6"; do
    rm -f B C
    # shellcheck disable=SC2086
    run_ferrix $args
    expect_lines
    expect_status 0
    expect_hex B 040506070809
    [ ! -e C ]
  done
}

@test "a value taken from the next argument is never a name" {
  make_pattern A 10
  run_ferrix A -l 5 B
  expect_status 0
  expect_hex B 0001020304
}

@test "names are upper-cased in every message" {
  run_ferrix in.bin out.bin
  expect_lines '*** ERROR: Cannot open "IN.BIN" !'
  expect_status 1
  [ ! -e out.bin ] && [ ! -e OUT.BIN ]
}

# check_empty_arguments ARGS HEX: the run with the ARGS, "~" standing for an
# empty one, copies into B the bytes HEX.
check_empty_arguments() {
  local words=() word
  for word in $1; do words+=("${word/#\~/}"); done
  rm -f B
  run_ferrix "${words[@]}"
  expect_status 0
  expect_hex B "$2"
}

@test "an empty argument is no argument" {
  make_pattern A 6
  check_cases check_empty_arguments <<'CASES'
A ~ B|000102030405
~ ~ A B ~|000102030405
A ~ ~ ~ B -l 2|0001
A -l ~ 3 B|000102
A -s ~ ~ 4 ~ B ~ -l 1|04
CASES
}

@test "debug pauses after the error line and after a completed copy" {
  make_pattern A 4
  run_ferrix -debug A
  expect_lines "$too_few" "<Press key>"
  expect_status 1
  printf 'line\r\nrest' >input
  FERRIX_STDIN=input run_ferrix A B -debug
  expect_lines "<Press key>"
  expect_status 0
  expect_hex B 00010203
}

@test "the debug pause reads one line and stops at the end of input" {
  make_pattern A 4
  for input in '' '\n\n\n' 'no line end' 'first\r\nsecond\r\n' '\x1a'; do
    printf "$input" >input
    FERRIX_STDIN=input run_ferrix A B -debug
    expect_lines "<Press key>"
    expect_status 0
  done
}

# check_rest INPUT REST: of the input INPUT (printf escapes), the pause leaves
# REST for the next reader.
check_rest() {
  printf "$1" >input
  { $FERRIX_LAUNCHER "$FERRIX" A B -debug >/dev/null; cat >rest; } <input
  printf "$2" >expected_rest
  cmp expected_rest rest || { od -c rest; return 1; }
}

@test "the pause consumes the line with its line end and leaves the rest" {
  make_pattern A 4
  # A byte other than LF after the CR, and a Ctrl-Z, stay for the next reader.
  check_cases check_rest <<'CASES'
first\r\nsecond\r\n|second\r\n
first\rsecond|second
first\r\rsecond|\rsecond
first\x1asecond|\x1asecond
\r\x1a|\x1a
CASES
}

@test "on a terminal, Enter ends the debug pause" {
  skip_unless_posix "script(1) makes the terminal"
  command -v script >/dev/null ||
    { echo "script(1) from util-linux is missing"; return 1; }
  make_pattern A 4
  # The keys reach the terminal through a FIFO that stays open until the run
  # has ended: an end of input would end the pause whether Enter did or not.
  mkfifo keyboard
  local keys pid tries
  exec {keys}<>keyboard
  timeout 20 script -qefc "$(printf '%q ' "$FERRIX" A B -debug)" /dev/null \
    <keyboard >screen 2>script.stderr 3>&- &
  pid=$!
  for ((tries = 0; tries < 500; ++tries)); do
    grep -q 'Press key' screen 2>/dev/null && break
    sleep 0.02
  done
  # The key a terminal sends for Enter.
  printf '\r' >&"$keys"
  status=0
  wait "$pid" || status=$?
  exec {keys}>&-
  expect_status 0
  grep -q '<Press key>' screen
  expect_hex B 00010203
}

@test "debug takes effect only from where it stands" {
  run_ferrix -x -debug
  expect_lines "*** ERROR: -x is not a valid option !"
  expect_status 1
  run_ferrix -debug -x
  expect_lines "*** ERROR: -x is not a valid option !" "<Press key>"
  expect_status 1
}
