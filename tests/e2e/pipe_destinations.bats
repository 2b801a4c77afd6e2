#!/usr/bin/env bats
# Pipes as destination. A FIFO that a reader holds open takes the gap's zero
# bytes, which the kernel cannot allocate in it, and the copy; a reader that
# goes is a failed write. A named pipe on Windows, a stream with nothing in
# it, counts as empty: it receives exactly the copied bytes, behind exactly
# as many zero bytes as the destination offset asks for.

load helpers

setup_file() {
  [ "$FERRIX_PLATFORM" = windows ] || return 0
  PIPE_SERVER=$(build_windows_helper windows_pipe_server)
  export PIPE_SERVER
}

fixture() {
  reader=
}

teardown() {
  [ -z "$reader" ] || kill "$reader" 2>/dev/null || true
}

# start_reader COUNT: a reader that holds the FIFO "pipe" open, takes COUNT
# bytes from it into the file "got" and goes away.
start_reader() {
  rm -f pipe ready got
  mkfifo pipe
  perl -e 'use Fcntl; sysopen(my $f, "pipe", O_RDWR) or die "pipe: $!";
           open(my $r, ">", "ready") or die; close $r;
           my ($want, $got) = ($ARGV[0], "");
           while (length($got) < $want) {
             sysread($f, my $b, $want - length($got)) or last; $got .= $b;
           }
           open(my $o, ">", "got") or die; print $o $got;' "$1" &
  reader=$!
  local tries
  for ((tries = 0; tries < 500; ++tries)); do
    [ -e ready ] && return 0
    sleep 0.02
  done
  echo "the reader never opened the FIFO"
  return 1
}

wait_reader() {
  wait "$reader"
  reader=
}

# start_drain: a reader that holds the FIFO "pipe", made where missing, open
# and takes every byte from it into the file "got" until finish_drain tells
# that the writer has ended, so that a writer that sends too few bytes is no
# reader left waiting.
start_drain() {
  rm -f ready got ended
  [ -p pipe ] || mkfifo pipe
  perl -e 'use Fcntl; alarm 60; sysopen(my $f, "pipe", O_RDWR) or die "pipe: $!";
           open(my $o, ">", "got") or die; binmode $o;
           open(my $r, ">", "ready") or die; close $r;
           for (;;) {
             my $in = ""; vec($in, fileno($f), 1) = 1;
             if (select($in, undef, undef, 0.05)) {
               sysread($f, my $b, 65536) or last; print $o $b;
             } elsif (-e "ended") { last }
           }' &
  reader=$!
  local tries
  for ((tries = 0; tries < 500; ++tries)); do
    [ -e ready ] && return 0
    sleep 0.02
  done
  echo "the reader never opened the FIFO"
  return 1
}

# finish_drain: the writer has ended; what it wrote is all in "got" once
# the reader has taken what the FIFO still holds.
finish_drain() {
  : >ended
  wait "$reader"
  reader=
}

# Serves \\.\pipe\NAME in the background, the bytes it receives going to
# the file $2, and waits until a client can connect. Wine may fail to start
# a program in a new prefix; the server is then started once more.
start_pipe_server() {
  local _
  for _ in 1 2; do
    : >server.out
    # shellcheck disable=SC2086
    timeout 120 $FERRIX_LAUNCHER "$PIPE_SERVER" "$1" "$2" >server.out 2>&1 3>&- &
    server=$!
    for _ in $(seq 300); do
      grep -q '^ready' server.out && return 0
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server" 2>/dev/null
    wait "$server" || true
  done
  echo "the pipe server did not start:"
  cat server.out
  return 1
}

# check_named_pipe ARGS HEX: in.bin, "ABC", copied into a named pipe with
# the ARGS; the pipe receives the bytes HEX.
check_named_pipe() {
  rm -f received.bin
  start_pipe_server ferrix-test-$$ received.bin
  # shellcheck disable=SC2086
  run_ferrix in.bin "\\\\.\\pipe\\ferrix-test-$$" $1
  # A program that never connected would leave the server waiting.
  [ "$status" -eq 0 ] || kill "$server"
  local served=0
  wait "$server" || served=$?
  expect_lines
  expect_status 0
  [ "$served" -eq 0 ] || { echo "the pipe server ended with $served"; return 1; }
  expect_hex received.bin "$2"
}

@test "a named pipe as destination receives exactly the bytes and the gap" {
  skip_unless_windows "named pipes of Windows"
  [ -f "$PIPE_SERVER" ] || skip "no mingw-w64 compiler for the pipe server"
  printf 'ABC' >in.bin
  check_cases check_named_pipe <<'CASES'
|414243
-d 2|0000414243
-d 3 -s 1 -l 1|00000042
-deof|414243
-d 2 -deof|414243
CASES
}

@test "a FIFO takes the gap's zero bytes and the copy; a reader that goes is a failed write" {
  skip_unless_posix "FIFOs"
  make_pattern in.bin 1048576
  start_reader 30003
  FERRIX_LAUNCHER="timeout 20" run_ferrix in.bin pipe -s 5 -d 3 -l 30000
  expect_status 0
  expect_lines
  wait_reader
  head -c 3 /dev/zero >expected
  tail -c +6 in.bin | head -c 30000 >>expected
  cmp expected got

  # The source is far larger than what a pipe holds, so the copy is still
  # writing when the reader leaves.
  start_reader 1000
  FERRIX_LAUNCHER="timeout 20" run_ferrix in.bin pipe
  expect_status 1
  expect_lines '*** ERROR: Cannot write "PIPE" !'
  wait_reader
  cmp -n 1000 in.bin got
}

@test "a rescue into a named pipe sends a zero byte for each unreadable one" {
  skip_unless_windows "named pipes of Windows"
  [ -f "$PIPE_SERVER" ] || skip "no mingw-w64 compiler for the pipe server"
  skip_without_fault_shim
  make_pattern in.bin 40000
  start_pipe_server ferrix-test-$$ received.bin
  FERRIX_FAULTS=read:in.bin:@1024-1535:5 LD_PRELOAD=$FERRIX_FAULT_SHIM \
    run_ferrix in.bin "\\\\.\\pipe\\ferrix-test-$$" -rescue
  local served=0
  wait "$server" || served=$?
  expect_lines '*** Warning: Cannot read bytes 1024 to 1535 of "IN.BIN" !' \
    '*** ERROR: 512 bytes of "IN.BIN" could not be read !'
  expect_status 1
  [ "$served" -eq 0 ] || { echo "the pipe server ended with $served"; return 1; }
  expect_pieces received.bin in.bin:0:1024 zeros:512 in.bin:1536
}

@test "a rescue into a named pipe goes on from its map, and the pipe's server serves the rescue" {
  skip_unless_windows "named pipes of Windows"
  [ -f "$PIPE_SERVER" ] || skip "no mingw-w64 compiler for the pipe server"
  make_pattern in.bin 4000
  # The second run reads a map that holds the first one's work: the map's
  # checks name the destination, but must never open the pipe to learn what
  # it is, which would spend the server's one instance.
  local run served
  for run in 1 2; do
    rm -f received.bin
    start_pipe_server ferrix-test-$$ received.bin
    run_ferrix in.bin "\\\\.\\pipe\\ferrix-test-$$" -map in.map
    [ "$status" -eq 0 ] || kill "$server" 2>/dev/null || true
    served=0
    wait "$server" || served=$?
    expect_lines
    expect_status 0
    [ "$served" -eq 0 ] || { echo "run $run: the pipe server ended with $served"; return 1; }
  done
  grep -q '^0x00000000  0x00000FA0  +$' in.map
}

# The sectors of in.bin that the fault shim makes unreadable in the rescues
# below, at 1024 and at 199680, and what a stream gets of in.bin then.
unreadable=read:in.bin:@1024-1535:5,read:in.bin:@200000-200000:5
streamed='in.bin:0:1024 zeros:512 in.bin:1536:198144 zeros:512 in.bin:200192'

@test "a rescue backward into a FIFO or a pipe writes the bytes in the stream's order" {
  skip_unless_posix "FIFOs and the pipes of Linux"
  skip_without_fault_shim
  make_pattern in.bin 300000
  start_drain
  FERRIX_FAULTS=$unreadable LD_PRELOAD=$FERRIX_FAULT_SHIM FERRIX_LAUNCHER="timeout 20" \
    run_ferrix in.bin pipe -reverse
  finish_drain
  expect_status 1
  expect_lines '*** Warning: Cannot read bytes 1024 to 1535 of "IN.BIN" !' \
    '*** Warning: Cannot read bytes 199680 to 200191 of "IN.BIN" !' \
    '*** ERROR: 1024 bytes of "IN.BIN" could not be read !'
  # shellcheck disable=SC2086 # the pieces are words
  expect_pieces got $streamed
  # A pipe that standard output is not: the program's descriptor 3.
  {
    FERRIX_FAULTS=$unreadable LD_PRELOAD=$FERRIX_FAULT_SHIM \
      run_ferrix in.bin /dev/fd/3 -reverse 3>&1
    echo "$status" >status
  } | cat >piped
  status=$(<status)
  expect_status 1
  expect_lines '*** Warning: Cannot read bytes 1024 to 1535 of "IN.BIN" !' \
    '*** Warning: Cannot read bytes 199680 to 200191 of "IN.BIN" !' \
    '*** ERROR: 1024 bytes of "IN.BIN" could not be read !'
  # shellcheck disable=SC2086
  expect_pieces piped $streamed
}

@test "a rescue resumed from its map into a FIFO writes the bytes the map holds as done" {
  skip_unless_posix "FIFOs"
  skip_without_fault_shim
  make_pattern in.bin 300000
  # The first run reads the bytes before 150000 only; its map holds them as
  # done and the rest as bad.
  start_drain
  FERRIX_FAULTS=read:in.bin:@150000-299999:5 LD_PRELOAD=$FERRIX_FAULT_SHIM \
    FERRIX_LAUNCHER="timeout 20" run_ferrix in.bin pipe -map in.map
  finish_drain
  expect_status 1
  expect_lines '*** Warning: Cannot read bytes 149504 to 299999 of "IN.BIN" !' \
    '*** ERROR: 150496 bytes of "IN.BIN" could not be read !'
  expect_pieces got in.bin:0:149504 zeros:150496
  grep -q '^0x00000000  0x00024800  +$' in.map
  # The reader of the second run gets the whole source, the bytes the map
  # holds as done included: a stream keeps nothing of the first run.
  start_drain
  FERRIX_LAUNCHER="timeout 20" run_ferrix in.bin pipe -map in.map
  finish_drain
  expect_status 0
  expect_lines
  cmp in.bin got
  grep -q '^0x00000000  0x000493E0  +$' in.map
}
