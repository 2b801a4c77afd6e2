#!/usr/bin/env bats
# Two runs at once. A run never writes a file that another run writes or
# reads.

load helpers

fixture() {
  make_pattern in.bin 40000
  make_other_pattern other.bin 40000
}

teardown() {
  finish_held
}

# Lets the held run go on and expects it to complete without a word.
finish_first() {
  finish_held
  expect_status 0
  [ ! -s held.stdout ] || { od -c held.stdout; return 1; }
}

@test "a second run on a destination that a run is writing is refused" {
  skip_unless_posix "the run is held by the fault shim"
  for existing in yes no; do
    rm -f out.bin
    [ "$existing" = no ] || head -c 50000 /dev/zero >out.bin
    start_held "$(hold_kernel_copy out.bin)" in.bin out.bin
    run_ferrix other.bin out.bin
    expect_status 1
    expect_lines '*** ERROR: Cannot open/create "OUT.BIN" !'
    finish_first
    cmp -n 40000 in.bin out.bin
  done
}

@test "a file that a run is writing cannot be read by another" {
  skip_unless_posix "the run is held by the fault shim"
  start_held "$(hold_kernel_copy out.bin)" in.bin out.bin
  run_ferrix out.bin copy.bin
  expect_status 1
  expect_lines '*** ERROR: Cannot open "OUT.BIN" !'
  [ ! -e copy.bin ]
  finish_first
  cmp in.bin out.bin
}

@test "a file that a run is reading cannot be written by another, but read" {
  skip_unless_posix "the run is held by the fault shim"
  cp in.bin original.bin
  start_held "$(hold_kernel_copy in.bin)" in.bin out.bin
  run_ferrix other.bin in.bin
  expect_status 1
  expect_lines '*** ERROR: Cannot open/create "IN.BIN" !'
  run_ferrix in.bin copy.bin
  expect_status 0
  expect_lines
  finish_first
  cmp original.bin in.bin
  cmp in.bin out.bin
  cmp in.bin copy.bin
}

@test "a failed run lets go of its files before the debug pause" {
  skip_unless_posix "the read fails and the pause is held by the fault shim"
  # The first read fails the run; the pause's first read of standard input
  # is held.
  start_held "$(no_kernel_copy in.bin),read:in.bin:1:5,read:0:1:hold" \
    in.bin out.bin -debug
  # While it waits, another run writes both its source and its destination.
  run_ferrix other.bin in.bin
  expect_lines
  expect_status 0
  run_ferrix other.bin out.bin
  expect_lines
  expect_status 0
  finish_held
  expect_status 1
  expect_lines_in held.stdout "$read_error" "<Press key>"
  cmp other.bin in.bin
  cmp other.bin out.bin
}

@test "two runs started at once on one new destination never mix their bytes" {
  skip_unless_posix "the runs are slowed by the fault shim"
  make_pattern big1.bin 300000
  make_other_pattern big2.bin 300000
  # The copy goes through writes (the kernel's copy refused), and every write
  # waits a little, so that each run holds the destination long enough for
  # the other to meet it.
  FERRIX_FAULTS="$(no_kernel_copy out.bin),write:out.bin:1+:delay"
  export FERRIX_FAULTS
  local round outcome refused=0
  for ((round = 0; round < 10; ++round)); do
    rm -f out.bin
    LD_PRELOAD=$FERRIX_FAULT_SHIM "$FERRIX" big1.bin out.bin </dev/null >one.stdout &
    local one=$!
    LD_PRELOAD=$FERRIX_FAULT_SHIM "$FERRIX" big2.bin out.bin </dev/null >two.stdout &
    local two=$!
    local one_code=0 two_code=0
    wait "$one" || one_code=$?
    wait "$two" || two_code=$?
    for outcome in "$one_code one.stdout" "$two_code two.stdout"; do
      set -- $outcome
      if [ "$1" -eq 1 ]; then
        printf '*** ERROR: Cannot open/create "OUT.BIN" !\r\n' | cmp - "$2"
        refused=$((refused + 1))
      else
        [ "$1" -eq 0 ] && [ ! -s "$2" ]
      fi
    done
    [ "$one_code" -eq 0 ] || [ "$two_code" -eq 0 ]
    cmp -s big1.bin out.bin || cmp -s big2.bin out.bin ||
      { echo "round $round: out.bin is neither source"; return 1; }
  done
  # Started together, the runs must have met at least once.
  [ "$refused" -gt 0 ]
}
