# A rescue of a disk opened as a device, here a loop device over an image
# with 4096-byte logical sectors: an unreadable spot costs the whole sector
# that holds it. Needs root and a free loop device.
# Neighbours: the rescue of files in rescue.bats; block devices in
# block_devices.bats; a failing disk in failing_medium.bats.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  skip_unless_posix "loop devices"
  [ "$(id -u)" = 0 ] && command -v losetup >/dev/null ||
    skip "needs root and losetup"
  make_pattern disk.img 1048576
  loop_device=$(losetup --show -f -b 4096 disk.img 2>/dev/null) ||
    skip "no loop device can be attached here"
  # A leading / would make the name an option.
  disk=$(realpath --relative-to=. "$loop_device")
  disk_name=$(echo "$disk" | tr a-z A-Z)
}

teardown() {
  if [ -n "${loop_device:-}" ]; then losetup -d "$loop_device"; fi
}

@test "a rescue of a disk gives up whole logical sectors" {
  run_ferrix "$disk" copy.bin -l 1
  [ "$status" -eq 0 ] ||
    skip "this build takes a disk for empty: $(tr -d '\r' <stdout)"
  rm copy.bin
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
