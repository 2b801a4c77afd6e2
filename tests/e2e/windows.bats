#!/usr/bin/env bats
# Names as Windows treats them: matched without regard to case, opened and
# created upper-cased.

load helpers

@test "names in any case open the lower-case files they denote" {
  skip_unless_windows "POSIX takes the destination's name as typed"
  make_pattern data.bin 6
  printf 'xxxxxxxx' >out.bin
  run_ferrix Data.Bin OUT.bin -s 2 -l 3 -d 4
  expect_lines
  expect_status 0
  expect_hex out.bin 7878787802030478
  [ ! -e OUT.BIN ] && [ ! -e DATA.BIN ]
}

@test "a missing destination is created under the upper-cased name" {
  skip_unless_windows "POSIX creates the name as typed"
  make_pattern data.bin 3
  run_ferrix data.bin new.bin -d 2
  expect_lines
  expect_status 0
  [ -e NEW.BIN ] && [ ! -e new.bin ]
  expect_hex NEW.BIN 0000000102
}

@test "a destination that takes no bytes ends with the write error" {
  skip_unless_windows "reaches /dev/full through Wine's drive Z:"
  make_pattern data.bin 5
  run_ferrix data.bin 'Z:\dev\full'
  expect_lines '*** ERROR: Cannot write "Z:\DEV\FULL" !'
  expect_status 1
  run_ferrix data.bin 'z:\dev\full' -d 3
  expect_lines '*** ERROR: Cannot write "Z:\DEV\FULL" !'
  expect_status 1
}
