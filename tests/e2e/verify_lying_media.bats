# -verify against a destination that lies: the failing medium
# (tests/medium/failing_medium.cc) takes every write and then drops some,
# keeps only its first bytes and wraps around like counterfeit flash, or
# flips a bit when a sector is read back. Written as a loop device over the
# medium and as the medium's file, each lie passes unseen without -verify
# and is caught with it: the first range that differs, Cannot write, exit 1.
# A copy is compared with the source to the byte; a rescue, which never
# reads its failing source again, with the digests of what it wrote, which
# tell the block of 1 MiB.

load helpers
load medium

fixture() {
  # The disk holds zeros and the bytes written never are, so that every
  # byte that did not land shows.
  head -c 4194304 /dev/zero >disk.bin
  write_bytes patch.bin 1048576 '1 + $_ % 251'
  write_bytes image4.bin 4194304 '1 + $_ % 251'
}

# lied_to MODE KIND ARGS: mounts a fresh copy of the disk with the medium's
# MODE and runs the program on it as KIND ("device": a loop device of
# 512-byte sectors; "file": the medium's file) with the arguments ARGS,
# whose first is the source; $name is the destination as messages show it.
# The medium is Linux's, but a Windows build under Wine writes its file
# through the same path.
lied_to() {
  local mode=$1 kind=$2 args dest
  read -ra args <<<"$3"
  FERRIX_PLATFORM=posix mount_disk "$mode"
  if [ "$kind" = device ]; then
    attach_medium 512
    dest=$medium_device
  else
    dest=medium/disk.img
  fi
  name=$(tr a-z A-Z <<<"$dest")
  run_ferrix "${args[0]}" "$dest" "${args[@]:1}"
}

# check_lie MODE KIND ARGS FIRST LAST: without -verify the run succeeds
# silently; with it, bytes FIRST to LAST are told to differ, or, where no
# FIRST is given, the run succeeds as well.
check_lie() {
  if [ "$2" = device ] && [ "$FERRIX_PLATFORM" = windows ]; then
    echo "skipped: a loop device is no Windows drive here"
    return 0
  fi
  lied_to "$1" "$2" "$3"
  expect_status 0
  expect_lines
  unmount_medium
  lied_to "$1" "$2" "$3 -verify"
  if [ -z "$4" ]; then
    expect_status 0
    expect_lines
  else
    expect_status 1
    expect_lines "*** Warning: Bytes $4 to $5 of \"$name\" differ after writing !" \
      "*** ERROR: Cannot write \"$name\" !"
  fi
  unmount_medium
}

@test "each lie of the destination is missed without -verify and caught with it" {
  # Sectors 2056 to 2063 are bytes 1052672 to 1056767; the middle byte of
  # sector 2100 is byte 1075456. A disk that wraps after 1 MiB shows at
  # byte P what was written to P + 3 MiB, so only the last MiB reads right.
  # A rescue tells the block of 1 MiB that holds the first difference,
  # counted from where its writing began.
  check_cases check_lie <<'CASES'
--drop-writes=2056-2063|device|patch.bin -d 1048576|1052672|1056767
--drop-writes=2056-2063|file|patch.bin -d 1048576|1052672|1056767
--flip-bit=2100|device|patch.bin -d 1048576|1075456|1075456
--flip-bit=2100|file|patch.bin -d 1048576|1075456|1075456
--wrap-after=1048576|device|image4.bin|0|3145727
--wrap-after=1048576|file|image4.bin|0|3145727
--drop-writes=2056-2063|device|patch.bin -d 1048576 -rescue|1048576|2097151
--flip-bit=2100|file|patch.bin -d 1048576 -rescue|1048576|2097151
--wrap-after=1048576|device|image4.bin -rescue|0|1048575
--flip-bit=2000|device|image4.bin -rescue -s 1000 -d 3000 -l 2000000|3000|1051087
# Lies where nothing was written, and an honest disk, are no difference.
--drop-writes=0-2047|device|patch.bin -d 1048576||
--flip-bit=0|file|patch.bin -d 1048576 -rescue||
--direct-io|device|image4.bin||
--direct-io|file|patch.bin -d 1000 -rescue||
CASES
}

@test "a rescue's map gives back as untried the bytes the destination lost" {
  # The bit flipped in sector 2100 lies in the second block of 1 MiB, whose
  # rescued bytes the map held as done; they go back to untried, the rest
  # stays done, so that a later run copies just them again.
  FERRIX_PLATFORM=posix mount_disk --flip-bit=2100
  run_ferrix image4.bin medium/disk.img -rescue -map out.map -verify
  expect_status 1
  expect_lines '*** Warning: Bytes 1048576 to 2097151 of "MEDIUM/DISK.IMG" differ after writing !' \
    '*** ERROR: Cannot write "MEDIUM/DISK.IMG" !'
  # The map's blocks, behind its status line and their heading.
  [ "$(sed -n '/^# current_pos/,$p' out.map | tail -n +4)" = "$(printf '%s\n' \
    '0x00000000  0x00100000  +' '0x00100000  0x00100000  ?' \
    '0x00200000  0x00200000  +')" ]
  unmount_medium
  # The medium that keeps its bytes takes the rest, read again.
  FERRIX_PLATFORM=posix mount_medium --image="$BATS_TEST_TMPDIR/image.bin"
  run_ferrix image4.bin medium/disk.img -rescue -map out.map -verify
  expect_status 0
  expect_lines
  cmp image4.bin medium/disk.img
  [ "$(sed -n '/^# current_pos/,$p' out.map | tail -n +4)" = \
    "0x00000000  0x00400000  +" ]
}
