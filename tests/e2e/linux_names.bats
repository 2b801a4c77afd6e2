#!/usr/bin/env bats
# Names on a file system that tells case apart: shown upper-cased; a source is
# opened as typed first, else matched ignoring case one component at a time;
# a destination is always the name as typed.

load helpers

fixture() {
  skip_unless_posix "Windows matches names without regard to case itself"
}

@test "a name is found in another case and reported upper-cased" {
  mkdir Sub
  make_pattern Sub/Data.Bin 4
  run_ferrix sub/data.bin OUT -l 2
  expect_lines
  expect_status 0
  expect_hex OUT 0001
  run_ferrix SUB/DATA.BIN OUT -s 2
  expect_status 0
  expect_hex OUT 0203
}

@test "the name as typed wins over other spellings, then its upper-cased form" {
  printf 'l' >in.bin
  printf 'U' >IN.BIN
  printf 'm' >In.bin
  run_ferrix in.bin OUT
  expect_status 0
  [ "$(cat OUT)" = l ]
  run_ferrix iN.bin OUT
  expect_status 0
  [ "$(cat OUT)" = U ]
}

@test "a name that matches no single entry ignoring case is not found" {
  enter_work_directory
  # Two spellings and no exact match; entries that the name only begins, or
  # that only begin the name.
  printf 'a' >Ab
  printf 'b' >aB
  make_pattern Data.Bin 4
  mkdir SubDir
  make_pattern SubDir/data.bin 4
  check_cases check_unchanged <<'CASES'
ab OUT|*** ERROR: Cannot open "AB" !
data OUT|*** ERROR: Cannot open "DATA" !
data.bin.old OUT|*** ERROR: Cannot open "DATA.BIN.OLD" !
sub/data.bin OUT|*** ERROR: Cannot open "SUB/DATA.BIN" !
CASES
}

@test "a missing destination is created under the name as typed" {
  mkdir sub
  make_pattern A 3
  run_ferrix A sub/new.bin
  expect_lines
  expect_status 0
  expect_hex sub/new.bin 000102
  [ ! -e sub/NEW.BIN ]
}

@test "a destination in another case is a file of its own" {
  make_pattern A 2
  printf 'xyz' >OUT.BIN
  run_ferrix a out.bin
  expect_status 0
  expect_hex out.bin 0001
  expect_hex OUT.BIN 78797a
}
