# -verify against a destination that lies: the failing medium
# (tests/medium/failing_medium.cc) takes every write and then drops some,
# keeps only its first bytes and wraps around like counterfeit flash,
# flips a bit when a sector is read back, or ends its reads early. Written
# as a loop device over the medium and as the medium's file, each lie
# passes unseen without -verify and is caught with it: the first range that
# differs, Cannot write, exit 1.
# A copy is compared with the source to the byte; a rescue, which never
# reads its failing source again, with the digests of what it wrote, which
# tell the block of 1 MiB.

load helpers
load medium

teardown() {
  finish_held
  if mountpoint -q "$BATS_TEST_TMPDIR/maps" 2>/dev/null; then
    umount "$BATS_TEST_TMPDIR/maps"
  fi
  medium_teardown
}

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
  # A disk whose reads end at byte 2000000 is told from there, the MiB that
  # the read that found the end was for. A rescue tells the block of 1 MiB that holds the first difference,
  # counted from where its writing began. Source bytes 1001 to 1999 land
  # at 7 to 1005, in parts of sectors 0 and 1, whose middle byte is 768.
  # A rescue backward writes the disk that wraps after 3000000 bytes from
  # its end down, so that only what lies past the wrap reads wrong.
  check_cases check_lie <<'CASES'
--drop-writes=2056-2063|device|patch.bin -d 1048576|1052672|1056767
--drop-writes=2056-2063|file|patch.bin -d 1048576|1052672|1056767
# Sectors 2056 and 2058 dropped: a whole sector that holds its bytes parts
# two ranges, of which the first is told.
--drop-writes=2056,2058|file|patch.bin -d 1048576|1052672|1053183
--flip-bit=2100|device|patch.bin -d 1048576|1075456|1075456
--flip-bit=2100|file|patch.bin -d 1048576|1075456|1075456
--wrap-after=1048576|device|image4.bin|0|3145727
--wrap-after=1048576|file|image4.bin|0|3145727
--read-end=2000000|file|image4.bin|2000000|3048575
# Reads that end right where a block of 1 MiB does blame the block after.
--read-end=1048576|file|image4.bin -l 2097152|1048576|2097151
--read-end=1048576|file|image4.bin -l 2097152 -rescue|1048576|2097151
--flip-bit=1|device|image4.bin -s 1001 -l 999 -d 7|768|768
--flip-bit=1|file|image4.bin -s 1001 -l 999 -d 7 -rescue|7|1005
--wrap-after=3000000|file|image4.bin -reverse|2097152|3145727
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

# check_cached_lie MODES: the medium drops writes behind the page cache
# (--cached), in the further modes given.
check_cached_lie() {
  # shellcheck disable=SC2086 # the modes are words
  FERRIX_PLATFORM=posix mount_disk --drop-writes=2056-2063 $1
  run_ferrix patch.bin medium/disk.img -d 1048576
  expect_status 0
  expect_lines
  # A plain read gets the bytes from the cache: the lie does not show.
  cmp -i 0:1048576 -n 1048576 patch.bin medium/disk.img
  run_ferrix patch.bin medium/disk.img -d 1048576 -verify
  expect_status 1
  expect_lines '*** Warning: Bytes 1052672 to 1056767 of "MEDIUM/DISK.IMG" differ after writing !' \
    '*** ERROR: Cannot write "MEDIUM/DISK.IMG" !'
  unmount_medium
}

@test "a lie that the page cache hides is read back from the medium" {
  skip_unless_posix "Wine reads a file through the host's cache, whatever the flags"
  # Around the cache where the medium takes a direct open; where it
  # refuses one, as tmpfs does, through the cache once its pages are
  # dropped.
  check_cases check_cached_lie --cached '--cached --refuse-direct-open'
}

@test "the read-back reads a device around the cache in whole sectors, from any offset" {
  skip_unless_posix "the fault shim's record and loop devices are Linux's"
  skip_without_fault_shim
  FERRIX_PLATFORM=posix mount_disk --direct-io
  attach_medium 4096
  FERRIX_FAULT_RECORD=$BATS_TEST_TMPDIR/reads LD_PRELOAD=$FERRIX_FAULT_SHIM \
    run_ferrix patch.bin "$medium_device" -d 1000 -verify
  expect_status 0
  expect_lines
  expect_direct_reads reads 4096
  grep -q "^direct-read ${medium_device##*/} 0 " reads
}

@test "the holes of a source are read back as the zeros they are" {
  # A disk of 0xFF bytes; the source holds data in its first and its
  # fourth 64 KiB and holes between, whose zeros are written over the
  # disk's bytes. Sectors 4000 and 4001, bytes 2048000 to 2049023, drop
  # them.
  perl -e 'print "\xff" x 4194304' >disk.bin
  truncate -s 4194304 sparse.bin
  dd if=image4.bin of=sparse.bin bs=65536 count=1 conv=notrunc status=none
  dd if=image4.bin of=sparse.bin bs=65536 skip=48 seek=48 count=1 \
    conv=notrunc status=none
  check_cases check_lie <<'CASES'
--drop-writes=4000-4001|file|sparse.bin|2048000|2049023
--drop-writes=4000-4001|device|sparse.bin|2048000|2049023
CASES
}

@test "a rescue's read-back tells the source's bad sectors and leaves them bad in the map" {
  skip_without_fault_shim
  # Sectors 3000 to 3003 of the source cannot be read; sector 2500 of the
  # destination reads back flipped. Both are told. The lost block of 1 MiB
  # goes back to untried but for the bad sectors, which no read-back tells
  # anything of.
  FERRIX_PLATFORM=posix mount_disk --flip-bit=2500
  FERRIX_FAULTS=read:image4.bin:@1536000-1538047:5 LD_PRELOAD=$FERRIX_FAULT_SHIM \
    run_ferrix image4.bin medium/disk.img -rescue -map out.map -verify
  expect_status 1
  expect_lines '*** Warning: Cannot read bytes 1536000 to 1538047 of "IMAGE4.BIN" !' \
    '*** Warning: Bytes 1048576 to 2097151 of "MEDIUM/DISK.IMG" differ after writing !' \
    '*** ERROR: Cannot write "MEDIUM/DISK.IMG" !'
  [ "$(map_from_status)" = "$(printf '%s\n' '0x00100000     ?               1' \
    '0x00000000  0x00100000  +' '0x00100000  0x00077000  ?' \
    '0x00177000  0x00000800  -' '0x00177800  0x00088800  ?' \
    '0x00200000  0x00200000  +')" ]
  unmount_medium
  # Onto the medium that keeps its bytes, the untried ones are copied and
  # the bad sectors stay bad, as a rescue without -verify reports them.
  FERRIX_PLATFORM=posix mount_medium --image="$BATS_TEST_TMPDIR/image.bin"
  FERRIX_FAULTS=read:image4.bin:@1536000-1538047:5 LD_PRELOAD=$FERRIX_FAULT_SHIM \
    run_ferrix image4.bin medium/disk.img -rescue -map out.map -verify
  expect_status 1
  expect_lines '*** Warning: Cannot read bytes 1536000 to 1538047 of "IMAGE4.BIN" !' \
    '*** ERROR: 2048 bytes of "IMAGE4.BIN" could not be read !'
  cmp -n 1536000 image4.bin image.bin
  cmp -i 1538048 image4.bin image.bin
}

@test "a stop during the read-back tells the difference read before it" {
  skip_unless_posix "a stop request on Windows is a console event, not a signal"
  skip_without_fault_shim
  # Two readers take every other MiB; the one of the second waits at its
  # first read while the stop comes. The first MiB, whose sector 100 reads
  # back flipped, was read whole before it: the difference is told, its
  # bytes go back to untried, and those not read back stay as the rescue
  # left them.
  FERRIX_PLATFORM=posix mount_disk --flip-bit=100
  start_held read:disk.img:@1048576-1048576:hold \
    image4.bin medium/disk.img -rescue -map out.map -verify
  # A background job ignores Ctrl-C's signal; the request to end is the same.
  kill -TERM "$held_pid"
  finish_held
  expect_status 1
  expect_lines_in held.stdout \
    '*** Warning: Bytes 0 to 1048575 of "MEDIUM/DISK.IMG" differ after writing !' \
    '*** ERROR: Cannot write "MEDIUM/DISK.IMG" !'
  [ "$(map_from_status)" = "$(printf '%s\n' '0x00000000     ?               1' \
    '0x00000000  0x00100000  ?' '0x00100000  0x00300000  +')" ]
}

@test "a map that cannot be written after the read-back is told" {
  skip_unless_posix "the map's file system is filled by a mount of Linux's"
  skip_without_fault_shim
  # The map lives on a file system of 64 KiB, filled while the read-back
  # waits at its second MiB: the map that would give the lost MiB back as
  # untried cannot be written, and a map that still holds it as rescued
  # would have a later run pass over it.
  mkdir maps
  mount -t tmpfs -o size=64k tmpfs maps 2>/dev/null ||
    skip "no tmpfs can be mounted here"
  FERRIX_PLATFORM=posix mount_disk --flip-bit=100
  start_held read:disk.img:@1048576-1048576:hold \
    image4.bin medium/disk.img -rescue -map maps/out.map -verify
  head -c 1048576 /dev/zero >maps/filler 2>/dev/null || true
  finish_held
  expect_status 1
  expect_lines_in held.stdout \
    '*** Warning: Bytes 0 to 1048575 of "MEDIUM/DISK.IMG" differ after writing !' \
    '*** ERROR: Cannot write "maps/out.map" !'
}

# map_from_status: out.map from its status line on, the lines that a later
# run goes by, one per field.
map_from_status() {
  sed -n '/^# current_pos/,$p' out.map | sed '1d;3d'
}

# check_forgotten MODE ARGS FIRST LAST STATUS BLOCKS IMAGE END: a rescue
# with -map of image4.bin with the arguments ARGS onto the medium of MODE
# finds bytes FIRST to LAST lost; the map then reads STATUS, its status
# line, and the BLOCKS, separated by blanks in threes. A second run onto
# the medium that keeps its bytes copies the lost ones and ends clean; the
# medium then holds IMAGE, and the map a rescue finished at END.
check_forgotten() {
  local args
  read -ra args <<<"$2"
  rm -f out.map
  FERRIX_PLATFORM=posix mount_disk "$1"
  run_ferrix image4.bin medium/disk.img -rescue -map out.map -verify "${args[@]}"
  expect_status 1
  expect_lines "*** Warning: Bytes $3 to $4 of \"MEDIUM/DISK.IMG\" differ after writing !" \
    '*** ERROR: Cannot write "MEDIUM/DISK.IMG" !'
  [ "$(map_from_status)" = "$(printf '%s     %s               %s\n' $5 &&
    printf '%s  %s  %s\n' $6)" ]
  unmount_medium
  FERRIX_PLATFORM=posix mount_medium --image="$BATS_TEST_TMPDIR/image.bin"
  run_ferrix image4.bin medium/disk.img -rescue -map out.map -verify "${args[@]}"
  expect_status 0
  expect_lines
  cmp image.bin "$7"
  [ "$(map_from_status | head -n 1)" = "$(printf '%s     +               1' "$8")" ]
  unmount_medium
}

@test "a rescue's map gives back as untried the bytes the destination lost" {
  # The bit flipped in sector 2100 (byte 1075456) lies in a block of 1 MiB
  # whose rescued bytes the map held as done; they go back to untried, the
  # rest stays done, and the map tells the copying of the first of them,
  # not a finished rescue, so that a later run, ours or another tool's,
  # copies them again. With -s 1000 -d 2000 the blocks of 1 MiB begin at
  # the sector of the source that holds byte 1000, at destination byte 1512;
  # the untried bytes before -s are no part of the run, and the status tells
  # the first untried byte within it. A disk whose reads end at 2000000
  # holds none of the bytes from there: the failed read is told, and every
  # block from the one it fell in is lost, none held as done unread. One
  # whose reads end right at 1 MiB loses the block after that, not before.
  { head -c 2000 disk.bin && head -c 2000000 image4.bin | tail -c +1001 &&
    tail -c +2001001 disk.bin; } >expect.bin
  { head -c 2097152 image4.bin && tail -c +2097153 disk.bin; } >expect2.bin
  check_cases check_forgotten <<'CASES'
--flip-bit=2100||1048576|2097151|0x00100000 ? 1|0x00000000 0x00100000 + 0x00100000 0x00100000 ? 0x00200000 0x00200000 +|image4.bin|0x00400000
--flip-bit=2100|-s 1000 -d 2000 -l 1999000|1050088|2000999|0x00100200 ? 1|0x00000000 0x000003E8 ? 0x000003E8 0x000FFE18 + 0x00100200 0x002FFE00 ?|expect.bin|0x001E8480
--read-end=2000000||2000000|3048575|0x00100000 ? 1|0x00000000 0x00100000 + 0x00100000 0x00300000 ?|image4.bin|0x00400000
--read-end=1048576|-l 2097152|1048576|2097151|0x00100000 ? 1|0x00000000 0x00100000 + 0x00100000 0x00300000 ?|expect2.bin|0x00200000
CASES
}
