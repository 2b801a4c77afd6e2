#!/usr/bin/env bats
# Stop requests on Windows, where the system's own end of a program tells
# nothing (exit code 0xC000013A, under Wine 0, and no line): every run takes
# them itself: a plain copy ends with the bytes not yet copied, a rescue as
# on POSIX, and a second request a second later ends a rescue at once by the
# program's own hand. Wine makes a Ctrl-C of SIGINT, which the tests send while the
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

# The sector 1024-1535 is bad and makes the first read fail, the whole of
# in.bin; trimming reads it sector by sector and is held at the sector that
# holds byte 30000.
rules=read:in.bin:@1024-1535:5,read:in.bin:@30000-30000:hold

@test "a second Ctrl-C a second after the first stops a rescue at once; two together are one" {
  make_pattern in.bin 40000
  start_held "$rules" in.bin OUT.BIN -map in.map
  kill -INT "$held_pid"
  sleep 1.5
  kill -INT "$held_pid"
  wait_for_end
  expect_status 1
  expect_lines_in "$BATS_TEST_TMPDIR/held.stdout" \
    '*** ERROR: Stopped at once; "in.map" holds the rescue as last saved !'
  rm -f "$BATS_TEST_TMPDIR/held" in.map
  # Two at once, as from a supervisor that signals the process and its
  # group, are one request: the rescue stops at its next read.
  start_held "$rules" in.bin OUT.BIN -map in.map
  kill -INT "$held_pid"
  kill -INT "$held_pid"
  sleep 1
  finish_held
  expect_status 1
  expect_lines_in "$BATS_TEST_TMPDIR/held.stdout" \
    '*** Warning: Cannot read bytes 1024 to 1535 of "IN.BIN" !' \
    '*** ERROR: Interrupted; 9792 bytes between 30208 and 39999 of "IN.BIN" not yet tried !'
  grep -q '^0x00007600  0x00002640  \*$' in.map
}
