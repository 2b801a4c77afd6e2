#!/usr/bin/env bats
# Where '/' separates directories, an argument that begins with '/' and holds
# a second '/' is a name; every other argument beginning with '/' is still an
# option, and a value taken from the next argument is taken whatever it holds.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern in.bin 8
}

# check_name ARGS LINE STATUS OUT: a case of the tables below. ARGS are split
# at blanks, {dir} stands for the test directory and {DIR} for it
# upper-cased. LINE is the one line expected on stdout, or nothing; OUT the
# bytes that the file OUT, which holds "xy" before each run, holds after it.
check_name() {
  local upper args=$1 line=$2
  upper=$(tr a-z A-Z <<<"$PWD")
  args=${args//\{dir\}/$PWD}
  args=${args//\{DIR\}/$upper}
  line=${line//\{DIR\}/$upper}
  printf 'xy' >OUT
  # shellcheck disable=SC2086
  run_ferrix $args
  local lines=()
  [ -z "$line" ] || lines=("$line")
  expect_lines "${lines[@]}"
  expect_status "$3"
  expect_hex OUT "$4"
}

@test "an argument with a second '/' is a name" {
  skip_unless_posix "'/' is an option sign wherever it stands on Windows"
  check_cases check_name <<'CASES'
{dir}/in.bin OUT||0|0001020304050607
in.bin {dir}/OUT -l 2||0|0001
{DIR}/IN.BIN {dir}/OUT -s 6||0|0607
/{dir}/in.bin OUT -l 1||0|0079
{dir}/./in.bin OUT -d 1 -s 7||0|7807
{dir}/missing.bin OUT|*** ERROR: Cannot open "{DIR}/MISSING.BIN" !|1|7879
in.bin {dir}/none/OUT|*** ERROR: Cannot open/create "{DIR}/NONE/OUT" !|1|7879
//dev OUT|*** ERROR: Cannot open "//DEV" !|1|7879
/dev OUT|*** ERROR: EV is not a numeric value !|1|7879
in.bin /dev/null||0|7879
in.bin /DEV/NULL -d 5|*** ERROR: Cannot open/create "/DEV/NULL" !|1|7879
in.bin /dev/full|*** ERROR: Cannot write "/DEV/FULL" !|1|7879
-s {dir}/in.bin in.bin OUT|*** ERROR: {DIR}/IN.BIN is not a numeric value !|1|7879
in.bin OUT -l /1/|*** ERROR: /1/ is not a numeric value !|1|7879
CASES
}

@test "an argument with a single '/' at its start stays an option" {
  check_cases check_name <<'CASES'
in.bin OUT /s 4||0|04050607
in.bin OUT /S4||0|04050607
in.bin OUT /L2||0|0001
in.bin OUT /L512|*** Warning: Length shortend to source size minus source offset !|0|0001020304050607
in.bin OUT /deof /l 1||0|787900
in.bin OUT /d 3 /L 1||0|78790000
in.bin -s /x/y OUT|*** ERROR: /X/Y is not a numeric value !|1|7879
in.bin OUT -d /s/4|*** ERROR: /S/4 is not a numeric value !|1|7879
in.bin OUT /|*** ERROR: / is not a valid option !|1|7879
in.bin OUT /x|*** ERROR: /x is not a valid option !|1|7879
in.bin OUT /Debugging|*** ERROR: EBUGGING is not a numeric value !|1|7879
CASES
  local args
  for args in "/?" "in.bin OUT /? /x/y" "/H in.bin"; do
    # shellcheck disable=SC2086
    run_ferrix $args
    expect_usage
    expect_status 0
  done
}

@test "on Windows an argument with a second '/' is still an option" {
  skip_unless_windows "'/' separates directories here"
  check_cases check_name <<'CASES'
/x/y in.bin OUT|*** ERROR: /x/y is not a valid option !|1|7879
in.bin OUT /s/4|*** ERROR: /4 is not a numeric value !|1|7879
in.bin OUT /l1/|*** ERROR: 1/ is not a numeric value !|1|7879
//in.bin OUT|*** ERROR: //in.bin is not a valid option !|1|7879
CASES
}
