#!/usr/bin/env bats
# Reads and writes that fail, come back short or are interrupted, made so by
# the fault-injection shim. The destination must hold exactly what was written
# before the fault, and nothing outside the requested range may change.
# Read errors elsewhere: over the kernel's copy in kernel_copy_faults.bats,
# a source that ends early in source_ends_early.bats, a failing disk in
# failing_medium.bats, a rescue that goes on past them in rescue*.bats.

load helpers

fixture() {
  skip_without_fault_shim
  make_pattern in.bin 40000
  # Old destination bytes that differ from the source's almost everywhere.
  make_other_pattern out.bin 50000
  cp out.bin old.bin
}

# run_faulted RULES ARGS...: runs the program with the shim's rules. The
# kernel's copy and, on Linux, the growing of a file by its size are refused
# first, as a system without them refuses them, so that reads and writes do
# all the work. Under Wine the shim cannot refuse Windows' growing of a file
# (Wine writes a byte past the end instead), so there a gap is no write.
run_faulted() {
  local rules
  rules=$(no_kernel_copy in.bin),$1
  [ "$FERRIX_PLATFORM" = windows ] || rules=ftruncate:out.bin:1:1,$rules
  shift
  FERRIX_FAULTS=$rules LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix "$@"
}

@test "short and interrupted reads and writes still copy every byte" {
  for rules in 'write:out.bin:1+:short' 'read:in.bin:1+:short' \
    'write:out.bin:1:eintr-once,read:in.bin:2:eintr-once' \
    'write:out.bin:2:short,write:out.bin:3:eintr-once'; do
    cp old.bin out.bin
    run_faulted "$rules" in.bin out.bin
    expect_status 0 || { echo "rules $rules"; return 1; }
    expect_lines
    expect_out in.bin old.bin:40000 || { echo "rules $rules"; return 1; }
  done
}

@test "a gap fill of short and interrupted writes holds only zero bytes" {
  head -c 1000 old.bin >out.bin
  run_faulted 'write:out.bin:2:eintr-once,write:out.bin:1+:short' \
    in.bin out.bin -d 40000 -l 100
  expect_status 0
  expect_lines
  expect_out old.bin:0:1000 zeros:39000 in.bin:0:100
}

@test "a write that fails during the transfer ends the run, keeping what was written" {
  for error in 28 5; do
    cp old.bin out.bin
    run_faulted "write:out.bin:2:$error" in.bin out.bin
    expect_status 1
    expect_lines '*** ERROR: Cannot write "OUT.BIN" !'
    expect_out in.bin:0:16384 old.bin:16384
  done
}

@test "a write that fails during the gap fill ends the run with the destination at its old size" {
  # Under Wine the gap is no write (see run_faulted): there the write that
  # fails is the range's first, right behind the gap.
  local nth=2
  [ "$FERRIX_PLATFORM" = posix ] || nth=1
  for error in 28 5; do
    head -c 1000 old.bin >out.bin
    run_faulted "write:out.bin:$nth:$error" in.bin out.bin -d 40000
    expect_status 1
    expect_lines '*** ERROR: Cannot write "OUT.BIN" !'
    expect_out old.bin:0:1000
  done
}

@test "a failing first write leaves a new destination empty" {
  # Named as Windows creates it, upper-cased.
  run_faulted 'write:NEW.BIN:1:28' in.bin NEW.BIN -l 10
  expect_status 1
  expect_lines '*** ERROR: Cannot write "NEW.BIN" !'
  [ -f NEW.BIN ] && [ ! -s NEW.BIN ]
}

@test "a read that fails ends the run, keeping the blocks copied before it" {
  # The reads are told by the bytes they touch: Wine reads the head of a
  # file as it opens it. The third block starts at byte 32868.
  run_faulted 'read:in.bin:@32868-32868:5' in.bin out.bin -s 100
  expect_status 1
  expect_lines "$read_error"
  expect_out in.bin:100:32768 old.bin:32768
}

@test "a failed read after a warning shows both lines in order" {
  run_faulted 'read:in.bin:@100-100:5' in.bin out.bin -l 50000 -d 10
  expect_status 1
  expect_lines "$shortened" \
    "$read_error"
  expect_out old.bin
}
