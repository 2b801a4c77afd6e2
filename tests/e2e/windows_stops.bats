#!/usr/bin/env bats
# Stop requests on Windows, where the system's own end of a program tells
# nothing (exit code 0xC000013A, under Wine 0, and no line): every run takes
# them itself. Wine makes a Ctrl-C of SIGINT, which the tests send while the
# fault shim holds the run at a read. Ctrl-Break and the closing of the
# console take the same way, but no test can make Wine send them.
# POSIX: rescue_interrupt.bats.

load helpers

teardown() {
  finish_held
}

# A shell starts a program in the background with SIGINT ignored, which
# Wine would keep ignoring; this puts it back.
launcher='perl -e $SIG{INT}="DEFAULT";exec(@ARGV)'

setup() {
  skip_unless_windows "POSIX: rescue_interrupt.bats"
  skip_without_fault_shim
  enter_work_directory
  FERRIX_LAUNCHER="$launcher $FERRIX_LAUNCHER"
}

# wait_for_end: waits until the held run has ended by itself, the held
# read still held; its exit code lands in $status.
wait_for_end() {
  status=0
  wait "$held_pid" || status=$?
  held_pid=
}

@test "Ctrl-C during a plain copy ends it with the bytes not yet copied and exit 1" {
  make_pattern in.bin 4000000
  start_held read:in.bin:@600000-600000:hold in.bin out.bin
  kill -INT "$held_pid"
  # The request is taken on a thread of its own; the copy notices it once
  # the step with the held read is done.
  sleep 1
  finish_held
  expect_status 1
  local line
  line=$(tr -d '\r' <"$BATS_TEST_TMPDIR/held.stdout")
  [[ $line =~ ^'*** ERROR: Interrupted; bytes '([0-9]+)' to 3999999 of "IN.BIN" not yet copied !'$ ]] || {
    echo "got: $line"
    return 1
  }
  local copied=${BASH_REMATCH[1]}
  # It stopped in the steps after the held read, and what it copied stays.
  [ "$copied" -ge 600001 ] && [ "$copied" -lt 4000000 ]
  expect_size OUT.BIN "$copied"
  cmp -n "$copied" in.bin OUT.BIN
}
