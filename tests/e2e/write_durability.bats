# A run ends with exit code 0 only when its writes have reached the
# destination: a device is synced before the run ends, so that a write it
# fails afterwards is reported; a close that reports a failed write is
# reported; and a device under a mounted file system is never written.

load helpers
load medium

fixture() {
  make_pattern disk.bin 2097152
  make_other_pattern patch.bin 4096
}

teardown() {
  if [ -n "${fs_mount:-}" ]; then umount "$fs_mount"; fi
  medium_teardown
}

# check_late_write_failure SIZE OFFSET FAILS: a device of SIZE-byte sectors
# over the medium, whose sector at 1 MiB takes writes but fails them later,
# is patched at OFFSET; FAILS says whether the patch touches that sector and
# the run must end with Cannot write. That sector keeps its old bytes.
check_late_write_failure() {
  local size=$1 offset=$2 name
  cp disk.bin image.bin
  mount_medium --image="$BATS_TEST_TMPDIR/image.bin" --sector-size="$size" \
    --bad-write=$((1048576 / size)) --direct-io
  attach_medium "$size"
  name=$(tr a-z A-Z <<<"$medium_device")
  run_ferrix patch.bin "$medium_device" -d "$offset"
  if [ "$3" = yes ]; then
    expect_status 1
    expect_lines "*** ERROR: Cannot write \"$name\" !"
  else
    expect_status 0
    expect_lines
    expect_pieces "$medium_device" "disk.bin:0:$offset" patch.bin \
      "disk.bin:$((offset + 4096))"
  fi
  unmount_medium
  cmp -n "$size" -i 1048576 image.bin disk.bin
}

@test "a write that a device fails after taking it ends with Cannot write" {
  check_cases check_late_write_failure <<'CASES'
512|1048576|yes
512|1046528|yes
2048|1048576|yes
4096|1046528|yes
512|0|no
4096|1052672|no
CASES
}

@test "a destination whose close reports a failed write ends with Cannot write" {
  # Each case: the arguments after the names.
  local args
  for args in '-d 100' '-d 2097152' '-rescue' '-s 10 -l 1000 -progress'; do
    cp disk.bin image.bin
    mount_medium --image="$BATS_TEST_TMPDIR/image.bin" --fail-flush
    # shellcheck disable=SC2086
    run_ferrix patch.bin medium/disk.img $args
    expect_status 1 || { echo "arguments $args"; return 1; }
    expect_lines '*** ERROR: Cannot write "MEDIUM/DISK.IMG" !' || { echo "arguments $args"; return 1; }
    unmount_medium
  done
}

@test "-verify syncs a file before its read-back, so that a write error only a sync tells ends with Cannot write" {
  # A file is not synced by a run without -verify: the medium's failing
  # sync passes unseen there.
  local args
  for args in '' '-verify' '-d 100 -verify' '-rescue -verify'; do
    cp disk.bin image.bin
    mount_medium --image="$BATS_TEST_TMPDIR/image.bin" --fail-sync
    # shellcheck disable=SC2086
    run_ferrix patch.bin medium/disk.img $args
    if [ -z "$args" ]; then
      expect_status 0 && expect_lines || { echo "no arguments"; return 1; }
    else
      expect_status 1 || { echo "arguments $args"; return 1; }
      expect_lines '*** ERROR: Cannot write "MEDIUM/DISK.IMG" !' || { echo "arguments $args"; return 1; }
    fi
    unmount_medium
  done
}

@test "the device of a mounted file system is refused as destination, and still read" {
  skip_unless_posix "loop devices are Linux's"
  command -v mkfs.ext4 >/dev/null || skip "mkfs.ext4 is missing: no file system to mount"
  head -c 4194304 /dev/zero >fs.img
  mkfs.ext4 -q -F fs.img
  attach_loop "$BATS_TEST_TMPDIR/fs.img" 512
  local name
  name=$(tr a-z A-Z <<<"$medium_device")
  mkdir mnt
  mount "$medium_device" mnt || skip "a file system cannot be mounted here"
  fs_mount=$BATS_TEST_TMPDIR/mnt
  cp fs.img before.img
  for args in '' '-d 1048576' '-deof' '-rescue'; do
    # shellcheck disable=SC2086
    run_ferrix patch.bin "$medium_device" $args
    expect_status 1 || { echo "arguments $args"; return 1; }
    expect_lines "*** ERROR: Cannot open/create \"$name\" !" || { echo "arguments $args"; return 1; }
  done
  run_ferrix "$medium_device" out.bin -s 1024 -l 4096
  expect_status 0
  expect_lines
  expect_pieces out.bin before.img:1024:4096
  umount mnt
  fs_mount=
  # The patch is nowhere: not in the first KiB, which ext4 leaves alone,
  # nor at 1 MiB.
  cmp -n 1024 fs.img before.img
  ! cmp -s -n 4096 -i 1048576:0 fs.img patch.bin
}
