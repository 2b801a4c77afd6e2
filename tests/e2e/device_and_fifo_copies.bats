# Copies into a FIFO that a reader holds open, and from and into a block
# device (a loop device on a file). The kernel cannot allocate a gap in
# either, so its zero bytes are written; a block device counts at its real
# size, never as empty.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  skip_unless_posix "FIFOs and block devices"
  make_pattern in.bin 1048576
  loop=
  reader=
}

teardown() {
  [ -z "$reader" ] || kill "$reader" 2>/dev/null || true
  [ -z "$loop" ] || losetup -d "$loop"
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

@test "a FIFO takes the gap's zero bytes and the copy; a reader that goes is a failed write" {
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

@test "a block device is read and written at its real size" {
  [ "$(id -u)" -eq 0 ] || skip "loop devices need root"
  head -c 65536 /dev/zero | tr '\0' '\252' >image
  loop=$(losetup -f --show image 2>/dev/null) || skip "no loop device here"
  local device name
  device=$(realpath --relative-to=. "$loop")
  name=$(tr a-z A-Z <<<"$device")

  # Written at an offset: the bytes in front of it stay as they were.
  run_ferrix in.bin "$device" -s 7 -l 1000 -d 4096
  expect_status 0
  expect_lines
  head -c 4096 image >expected
  tail -c +8 in.bin | head -c 1000 >>expected
  cmp -n 5096 expected "$device"
  cmp -i 5096:5096 image "$device"

  # Read from an offset, up to the end of the device.
  run_ferrix "$device" out.bin -s 65000
  expect_status 0
  expect_lines
  tail -c 536 image | cmp - out.bin

  # At or beyond its end there is no room, and the device is not changed.
  cat "$device" >before
  for offset in 65536 65600 -deof; do
    if [ "$offset" = -deof ]; then
      run_ferrix in.bin "$device" -l 10 -deof
    else
      run_ferrix in.bin "$device" -l 10 -d "$offset"
    fi
    expect_status 1
    expect_lines "*** ERROR: Cannot write \"$name\" !"
    cmp before "$device"
  done
}
