# A disk opened as a device, here a loop device over an image: its size is
# the disk's, not the 0 its inode says, and a rescue reads it in its own
# logical sectors. Needs root and a free loop device.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  skip_unless_posix "loop devices"
  [ "$(id -u)" = 0 ] && command -v losetup >/dev/null ||
    skip "needs root and losetup"
  make_pattern disk.img 1048576
  cp disk.img before.img
  loop_device=$(losetup --show -f -b 4096 disk.img 2>/dev/null) ||
    skip "no loop device can be attached here"
  # A leading / would make the name an option.
  disk=$(realpath --relative-to=. "$loop_device")
  disk_name=$(echo "$disk" | tr a-z A-Z)
}

teardown() {
  if [ -n "${loop_device:-}" ]; then losetup -d "$loop_device"; fi
}

@test "a disk is read and written within its real size" {
  run_ferrix "$disk" tail.bin -s 1048000
  expect_status 0
  expect_lines
  tail -c 576 disk.img | cmp - tail.bin

  # Placed inside the disk, the bytes go there and nothing else changes;
  # appended, they would lie beyond its end.
  printf 'PATCH' >patch.bin
  run_ferrix patch.bin "$disk" -d 100
  expect_status 0
  expect_lines
  sync
  cmp -n 100 before.img "$loop_device"
  [ "$(head -c 105 "$loop_device" | tail -c 5)" = PATCH ]
  cmp -i 105 before.img "$loop_device"
  run_ferrix patch.bin "$disk" -deof
  expect_status 1
  expect_lines "*** ERROR: Cannot write \"$disk_name\" !"
}

@test "a rescue of a disk gives up whole logical sectors" {
  FERRIX_FAULTS=read:${loop_device#/dev/}:@5000-5000:5 \
    LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix "$disk" copy.bin -rescue
  expect_status 1
  expect_lines \
    "*** Warning: Cannot read bytes 4096 to 8191 of \"$disk_name\" !" \
    "*** ERROR: 4096 bytes of \"$disk_name\" could not be read !"
  cmp -n 4096 disk.img copy.bin
  head -c 4096 /dev/zero | cmp - copy.bin -i 0:4096 -n 4096
  cmp -i 8192 disk.img copy.bin
}
