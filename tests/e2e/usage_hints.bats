#!/usr/bin/env bats
# Where a run fails over its command line, standard output keeps its fixed
# line and standard error says what went wrong in words a newcomer can use:
# how a word was read, the nearest option to one mistyped, and the usage.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern A 4
}

# check_hint ARGS STDOUT-LINE STDERR-LINE: the run fails with the line on
# standard output and the one hint, after "ferrix: ", on standard error.
check_hint() {
  local args
  read -ra args <<<"$1"
  run_ferrix "${args[@]}"
  expect_status 1
  expect_lines "*** ERROR: $2"
  expect_lines_in "$BATS_TEST_TMPDIR/stderr" "ferrix: $3"
  [ ! -e B ]
}

@test "a word read as -s, -l or -d with a value says how it was read" {
  check_cases check_hint <<'CASES'
A B -skip 4|KIP is not a numeric value !|"-skip" was read as -s with the value "kip"; --help lists the options
A B -seek 4|EEK is not a numeric value !|"-seek" was read as -s with the value "eek"; --help lists the options
A B /Length 4|ENGTH is not a numeric value !|"/Length" was read as /L with the value "ength"; --help lists the options
A B -dest 4|EST is not a numeric value !|"-dest" was read as -d with the value "est"; --help lists the options
A B -s4x|4X is not a numeric value !|"-s4x" was read as -s with the value "4x"; --help lists the options
CASES
}

@test "a value apart from its letter, or a number out of range, needs no hint" {
  run_ferrix A B -s kip
  expect_status 1
  expect_lines "*** ERROR: KIP is not a numeric value !"
  [ ! -s "$BATS_TEST_TMPDIR/stderr" ]
  run_ferrix A B -s-4
  expect_status 1
  expect_lines "*** ERROR: -4 is not a valid offset !"
  [ ! -s "$BATS_TEST_TMPDIR/stderr" ]
}

@test "an unknown option is told with the nearest one, where one is near" {
  check_cases check_hint <<'CASES'
A B --verfy|--verfy is not a valid option !|"--verfy" is no option; the nearest is --verify; --help lists the options
A B --Rescu|--Rescu is not a valid option !|"--Rescu" is no option; the nearest is --rescue; --help lists the options
A B -helpme|-helpme is not a valid option !|"-helpme" is no option; the nearest is -help; --help lists the options
A B /Progressive|/Progressive is not a valid option !|"/Progressive" is no option; the nearest is -progress; --help lists the options
A B -retries3|-retries3 is not a valid option !|"-retries3" is no option; the nearest is -retries; --help lists the options
A B --verison|--verison is not a valid option !|"--verison" is no option; the nearest is --version; --help lists the options
A B -x|-x is not a valid option !|"-x" is no option; --help lists the options
A B --zzzz|--zzzz is not a valid option !|"--zzzz" is no option; --help lists the options
CASES
}

@test "too few names are followed by the usage and --help" {
  local usage="usage: $FERRIX_NAME SOURCE DESTINATION [-s OFFSET] [-l LENGTH] [-d OFFSET] [-deof] [OPTION...]; --help lists the options"
  check_cases check_hint <<CASES
|Not enough parameters !|$usage
A|Not enough parameters !|$usage
A -l 4 -verify|Not enough parameters !|$usage
CASES
}

@test "with -debug the hint comes before the pause" {
  run_ferrix -debug A B -skip </dev/null
  expect_status 1
  expect_lines "*** ERROR: KIP is not a numeric value !" "<Press key>"
  expect_lines_in "$BATS_TEST_TMPDIR/stderr" \
    'ferrix: "-skip" was read as -s with the value "kip"; --help lists the options'
}
