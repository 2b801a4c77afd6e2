# Block devices, as source and as destination: their size is their capacity,
# so ranges, the length clamp, -seekeof, -deof and the gap rule work on it,
# and a write past the device's end fails as on a full disk. The devices are
# loop devices over a file of 64 KiB in the test's directory; every byte of
# the device is checked, through the device and in the file behind it.
# Under Wine the same device is a drive, \\.\L:, or Z:\dev\loopN; Wine
# tells no size of it, and the program must come to the same bytes without:
# written in place at the offset, never filled up from byte 0, no -deof, and
# read to its end.
# Neighbours: a rescue of a disk's sectors in rescue_disk_sectors.bats, a
# failing disk in failing_medium.bats.

load helpers
load drives
use_knobs

setup_file() {
  [ "$FERRIX_PLATFORM" = windows ] || return 0
  HOLD=$(build_windows_helper windows_hold)
  export HOLD
}

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern pattern.bin 100000
  # The device's old bytes differ from the pattern's at every offset.
  make_other_pattern old.img 65536
}

# run_on_device ARGS...: run_ferrix, under the fault shim's rules
# $device_rules when they are set, "DEV" in them standing for the device.
run_on_device() {
  local rules=${device_rules-}
  rules=${rules//DEV/${device_path##*/}}
  FERRIX_FAULTS=$rules LD_PRELOAD=${rules:+$FERRIX_FAULT_SHIM} run_ferrix "$@"
}

# expect_direct WAY: on Linux, the last run went the WAY around the cache,
# with the queue asked for: the plain one under FERRIX_PLAIN_QUEUE, else
# either (io_uring where the kernel offers it).
expect_direct() {
  [ "$FERRIX_PLATFORM" = posix ] || return 0
  if [ -n "${FERRIX_PLAIN_QUEUE-}" ]; then
    expect_ways "$1" plain-queue -io_uring
  else
    expect_ways "$1"
  fi
}

# check_device_destination SOURCE ARGS STATUS PIECES: copies SOURCE onto a
# fresh device over old.img with the ARGS; a failed run prints the write
# error. PIECES are the device's expected pieces, checked through the
# device and in the file behind it. Unknown to Wine, the end of the device
# shows only when a write there fails, or when the device refuses the
# position of one: then nothing may be written elsewhere.
check_device_destination() {
  attach old.img
  # shellcheck disable=SC2086
  run_on_device "$1" "$device" $2
  expect_status "$3"
  if [ "$3" -eq 0 ]; then
    expect_lines
    expect_direct direct-writes
  else
    expect_lines "*** ERROR: Cannot write \"$device_name\" !"
  fi
  # shellcheck disable=SC2086 # the pieces are words
  expect_pieces "$device_path" $4
  detach
  # shellcheck disable=SC2086
  expect_pieces device.img $4
}

# A range that overruns a device that tells its size is refused before
# its first byte; Wine tells none of a drive, whose end shows only where a
# write fails there.
destination_cases() {
  local tail=old.img:0 whole=old.img:0
  if [ "$FERRIX_PLATFORM" = windows ]; then
    tail='old.img:0:65535 patch.bin:0:1'
    whole=pattern.bin:0:65536
  fi
  cat <<CASES
patch.bin|-d 0x1000|0|old.img:0:4096 patch.bin:0 old.img:4098
patch.bin||0|patch.bin:0 old.img:2
patch.bin|-d 65534|0|old.img:0:65534 patch.bin:0
pattern.bin|-s 50 -l 16385 -d 446|0|old.img:0:446 pattern.bin:50:16385 old.img:16831
pattern.bin|-s 7 -l 1000 -d 4096|0|old.img:0:4096 pattern.bin:7:1000 old.img:5096
patch.bin|-d 65535|1|$tail
patch.bin|-d 65536|1|old.img:0
patch.bin|-d 70000|1|old.img:0
patch.bin|-deof|1|old.img:0
patch.bin|-d 10 -deof|1|old.img:0
pattern.bin||1|$whole
CASES
}

@test "a device as destination: patched in place, never filled from its start, never past its end" {
  printf 'XY' >patch.bin
  check_cases check_device_destination < <(destination_cases)
}

# check_too_small ARGS REASON: a copy or rescue of pattern.bin onto a fresh
# device over old.img with the ARGS is refused before its first byte, and
# says on standard error how large the device is and what fits.
check_too_small() {
  attach old.img
  rm -f r.map
  # shellcheck disable=SC2086
  run_ferrix pattern.bin "$device" $1
  expect_status 1
  expect_lines "*** ERROR: Cannot write \"$device_name\" !"
  expect_lines_in "$BATS_TEST_TMPDIR/stderr" "ferrix: \"$device\": $2"
  expect_pieces "$device_path" old.img:0
  detach
  expect_pieces device.img old.img:0
}

@test "a range larger than a device is refused before its first byte, with the device's size" {
  skip_unless_posix "Wine tells no size of a drive"
  local fits='it holds 65536 bytes, too few for'
  check_cases check_too_small <<CASES
|$fits 100000 from byte 0; -l 65536 writes what fits
-s 100 -d 4096|$fits 99900 from byte 4096; -l 61440 writes what fits
-l 1000 -d 65000|$fits 1000 from byte 65000; -l 536 writes what fits
-l 10 -d 70000|$fits 10 from byte 70000
-rescue|$fits 100000 from byte 0; -l 65536 writes what fits
-rescue -reverse -map r.map|$fits 100000 from byte 0; -l 65536 writes what fits
-rescue -reverse -l 70000 -d 1024|$fits 70000 from byte 1024; -l 64512 writes what fits
CASES
}

# check_device_source ARGS LINE PIECES: copies the device into a new OUT.BIN
# with the ARGS. LINE is the line expected: "-" for none, "shortened" or
# "beyond"; PIECES are OUT.BIN's expected pieces, "-" when it must not exist.
check_device_source() {
  rm -f OUT.BIN
  # shellcheck disable=SC2086
  run_on_device "$device" OUT.BIN $1
  case $2 in
    -) expect_lines ;;
    shortened) expect_lines "$shortened" ;;
    beyond) expect_lines "$beyond_end" ;;
  esac
  if [ "$2" = beyond ]; then expect_status 1; else expect_status 0; fi
  if [ "$3" = - ]; then
    [ ! -e OUT.BIN ]
  else
    expect_direct direct-reads
    # shellcheck disable=SC2086
    expect_pieces OUT.BIN $3
  fi
}

source_cases() {
  cat <<'CASES'
|-|whole.bin:0
-seekeof|-|whole.bin:0
-s 0x1000 -l 100|-|whole.bin:4096:100
-s 100 -l 50 -seekeof|-|whole.bin:100:50
-s 65000|-|whole.bin:65000
-s 65535|-|whole.bin:65535
-s 65000 -l 1000|shortened|whole.bin:65000
-s 65000 -l 1000 -seekeof|shortened|whole.bin:65000
-s 65536|beyond|-
-s 70000 -seekeof|beyond|-
CASES
}

@test "a device as source: read from its start, at an offset, to its end, and no further" {
  head -c 65536 pattern.bin >whole.bin
  attach whole.bin unix
  check_cases check_device_source < <(source_cases)
  expect_pieces "$device_path" whole.bin:0
}

@test "a device written and read with one direct request at a time, where the kernel offers no io_uring" {
  skip_unless_posix "the queue of direct requests is Linux's"
  export FERRIX_PLAIN_QUEUE=1
  printf 'XY' >patch.bin
  check_cases check_device_destination < <(destination_cases)
  head -c 65536 pattern.bin >whole.bin
  attach whole.bin unix
  check_cases check_device_source < <(source_cases)
}

# check_large_device ARGS PIECES: copies big.bin onto a fresh device of 9
# MiB over big_old.img with the ARGS, in several requests at once, and
# finds the device's PIECES.
check_large_device() {
  attach big_old.img
  # shellcheck disable=SC2086
  run_ferrix big.bin "$device" $1
  expect_status 0
  expect_lines
  # shellcheck disable=SC2086 # the pieces are words
  expect_pieces "$device_path" $2
  detach
}

@test "a device written in several requests at once keeps every byte around the range" {
  make_pattern big.bin 9000000
  make_other_pattern big_old.img 9437184
  # A hole in the middle of the source parts the data in two ranges that
  # start and end inside sectors.
  cp big.bin sparse.bin
  fallocate -p -o 4198400 -l 1048576 sparse.bin 2>/dev/null ||
    skip "no hole can be punched in this directory"
  check_cases check_large_device <<'CASES'
|big.bin:0 big_old.img:9000000
-s 7 -l 8388601 -d 1000|big_old.img:0:1000 big.bin:7:8388601 big_old.img:8389601
-s 4194000 -l 999 -d 4194303|big_old.img:0:4194303 big.bin:4194000:999 big_old.img:4195302
-d 437183|big_old.img:0:437183 big.bin:0 big_old.img:9437183
CASES
  cp sparse.bin big.bin
  check_cases check_large_device <<'CASES'
-s 333 -d 4097|big_old.img:0:4097 big.bin:333:4198067 zeros:1048576 big.bin:5246976:3753024 big_old.img:9003764
CASES
}

# Wine takes any request; the fault shim refuses the device's reads and
# writes out of line with its 512-byte sectors, as Windows does, so that
# every case above must come about in whole sectors.
@test "a drive is read and written in whole sectors, as Windows takes no other request" {
  skip_unless_windows "Linux takes any request of a block device through its cache"
  skip_without_fault_shim
  device_rules=read:DEV:1+:unaligned=512,write:DEV:1+:unaligned=512,pwrite:DEV:1+:unaligned=512
  printf 'XY' >patch.bin
  check_cases check_device_destination < <(destination_cases)
  head -c 65536 pattern.bin >whole.bin
  attach whole.bin
  check_cases check_device_source < <(source_cases)
  expect_pieces "$device_path" whole.bin:0
}

@test "a device is never copied onto itself, under any of its names" {
  skip_unless_posix "device nodes and symbolic links name devices on Linux"
  head -c 65536 pattern.bin >whole.bin
  attach whole.bin
  local major_minor
  read -ra major_minor < <(stat -c '0x%t 0x%T' "$device")
  mknod alias b "${major_minor[@]}" || skip "no device node can be made here"
  ln -s "$device" link
  local name
  for name in "$device" alias link; do
    run_ferrix "$device" "$name" -d 100
    expect_status 1
    expect_lines "*** ERROR: Cannot open/create \"$(tr a-z A-Z <<<"$name")\" !"
  done
  expect_pieces "$device" whole.bin:0
}

# check_device_hole RULES STATUS PIECES: copies sparse.bin onto a fresh
# device over old.img under the fault shim's RULES, in which "DEV" stands
# for the device's name; checked as check_device_destination checks.
check_device_hole() {
  attach old.img
  local rules=${1//DEV/${device_path##*/}}
  FERRIX_FAULTS=$rules LD_PRELOAD=${rules:+$FERRIX_FAULT_SHIM} \
    run_ferrix sparse.bin "$device" -d 512
  expect_status "$2"
  if [ "$2" -eq 0 ]; then
    expect_lines
  else
    expect_lines "*** ERROR: Cannot write \"$device_name\" !"
  fi
  # shellcheck disable=SC2086 # the pieces are words
  expect_pieces "$device_path" $3
  detach
  # shellcheck disable=SC2086
  expect_pieces device.img $3
}

# The source's hole, 8 to 40 KiB, lies at 8.5 to 40.5 KiB in the device:
# the device zeroes the whole pages in it (BLKZEROOUT), the 3.5 KiB before
# them and the 512 bytes after them are written.
@test "a hole of the source is zeroed in a device by the device, or written where it cannot be" {
  head -c 65024 pattern.bin >sparse.bin
  fallocate -p -o 8192 -l 32768 sparse.bin 2>/dev/null &&
    [ "$(stat -c %b sparse.bin)" -lt 127 ] ||
    skip "no hole can be punched in this directory"
  local all='old.img:0:512 sparse.bin'
  local cases=("|0|$all")
  if [ "$FERRIX_PLATFORM" = posix ] && [ -f "${FERRIX_FAULT_SHIM-}" ]; then
    cases+=(
      "blkzeroout:DEV:1:95|0|$all"
      "blkzeroout:DEV:1:25|0|$all"
      "blkzeroout:DEV:1:5|1|old.img:0:512 sparse.bin:0:11776 old.img:12288"
      "blkzeroout:DEV:1:28|1|old.img:0:512 sparse.bin:0:11776 old.img:12288"
      # A device whose size cannot be asked, as Wine's: the hole is all
      # inside it all the same.
      "blkgetsize64:DEV:1+:25|0|$all"
      "blkgetsize64:DEV:1+:25,blkzeroout:DEV:1+:95|0|$all"
    )
  fi
  check_cases check_device_hole "${cases[@]}"
}

# check_device_rescue KIND ARGS LINE PIECES: rescues a fresh device over
# whole.bin, named as attach names it with KIND ("drive" or "unix"), into a
# new OUT.BIN with -rescue and the ARGS. LINE is "-" for no line or
# "shortened"; PIECES are OUT.BIN's. Where Wine tells no size of the
# device, the rescue must find its end by reading.
check_device_rescue() {
  attach whole.bin "$1"
  rm -f OUT.BIN map.txt
  # shellcheck disable=SC2086
  run_ferrix "$device" OUT.BIN -rescue $2
  if [ "$3" = shortened ]; then expect_lines "$shortened"; else expect_lines; fi
  expect_status 0
  # shellcheck disable=SC2086
  expect_pieces OUT.BIN $4
  detach
}

@test "a rescue reads a device to its end, also where its size is unknown" {
  head -c 65536 pattern.bin >whole.bin
  check_cases check_device_rescue <<'CASES'
drive||-|whole.bin:0
unix||-|whole.bin:0
drive|-s 4096 -l 100|-|whole.bin:4096:100
unix|-s 4096 -l 100|-|whole.bin:4096:100
drive|-s 65000|-|whole.bin:65000
drive|-s 60000 -l 10000|shortened|whole.bin:60000
drive|-map map.txt|-|whole.bin:0
unix|-s 4096 -l 100 -map map.txt|-|whole.bin:4096:100
CASES
}

@test "a rescue's map of a device holds what was read and grows as the reads go on" {
  head -c 65536 pattern.bin >whole.bin
  attach whole.bin
  run_ferrix "$device" OUT.BIN -rescue -s 4096 -l 100 -map map.txt
  expect_status 0
  sed -n '/^# current_pos/,$p' map.txt | tail -n +2 >body
  printf '%s\n' '0x00001064     +               1' \
    '#      pos        size  status' \
    '0x00000000  0x00001000  ?' '0x00001000  0x00000064  +' >expected
  # Linux tells the device's size: its map holds all of it from the start.
  if [ "$FERRIX_PLATFORM" = posix ]; then
    echo '0x00001064  0x0000EF9C  ?' >>expected
  fi
  diff expected body
  run_ferrix "$device" OUT.BIN -rescue -s 4096 -map map.txt
  expect_lines
  expect_status 0
  sed -n '/^# current_pos/,$p' map.txt | tail -n +2 >body
  printf '%s\n' '0x00010000     +               1' \
    '#      pos        size  status' \
    '0x00000000  0x00001000  ?' '0x00001000  0x0000F000  +' >expected
  diff expected body
  expect_pieces OUT.BIN whole.bin:4096
}

@test "a rescue of a device finds its end past an unreadable sector, and keeps a drive's old bytes" {
  skip_without_fault_shim
  head -c 65536 pattern.bin >whole.bin
  attach whole.bin
  FERRIX_FAULTS=read:${device_path##*/}:@64000-64000:5 \
    LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix "$device" OUT.BIN -rescue
  expect_status 1
  expect_lines \
    "*** Warning: Cannot read bytes 64000 to 64511 of \"$device_name\" !" \
    "*** ERROR: 512 bytes of \"$device_name\" could not be read !"
  expect_pieces OUT.BIN whole.bin:0:64000 zeros:512 whole.bin:64512
  detach
  # The other way round: a rescue onto a drive keeps its old bytes under
  # what the source could not give.
  attach old.img
  head -c 40000 pattern.bin >in.bin
  FERRIX_FAULTS=read:in.bin:@1024-1535:5 LD_PRELOAD=$FERRIX_FAULT_SHIM \
    run_ferrix in.bin "$device" -rescue -d 100
  expect_status 1
  expect_lines \
    '*** Warning: Cannot read bytes 1024 to 1535 of "IN.BIN" !' \
    '*** ERROR: 512 bytes of "IN.BIN" could not be read !'
  expect_pieces "$device_path" old.img:0:100 in.bin:0:1024 old.img:1124:512 \
    in.bin:1536 old.img:40100
}

@test "a rescue backward of a device of unknown size is refused before it begins" {
  skip_unless_windows "Linux tells every device's size"
  head -c 65536 pattern.bin >whole.bin
  attach whole.bin
  run_ferrix "$device" OUT.BIN -rescue -reverse
  expect_status 1
  expect_lines "*** ERROR: Cannot read \"$device_name\" !"
  [ ! -e OUT.BIN ]
  run_ferrix "$device" OUT.BIN -rescue -reverse -s 100 -l 70000
  expect_lines "$shortened"
  expect_status 0
  expect_pieces OUT.BIN whole.bin:100
}

@test "a drive is never copied onto itself, under any of its names; another drive is written" {
  skip_unless_windows "Windows' names of a drive"
  head -c 65536 pattern.bin >whole.bin
  attach whole.bin
  local unix_name="Z:${device_path//\//\\}"
  local pair
  for pair in "$device|$device" "$unix_name|$device" "$device|$unix_name"; do
    run_ferrix "${pair%|*}" "${pair#*|}" -d 100
    expect_status 1
    expect_lines "*** ERROR: Cannot open/create \"$(tr a-z A-Z <<<"${pair#*|}")\" !"
    expect_pieces "$device_path" whole.bin:0
  done
  # A second device, over other bytes, is another drive.
  cp old.img other.img
  local other
  other=$(losetup --find --show other.img) || skip "no second loop device"
  loops+=("$other")
  run_ferrix "$device" "Z:${other//\//\\}" -l 100 -d 5
  expect_lines
  expect_status 0
  expect_pieces "$other" old.img:0:5 whole.bin:0:100 old.img:105
}

# run_while_held NAME ARGS...: runs the program with ARGS while another
# program holds NAME open for writing and lets others read and write it, as
# a file system holds its mounted volume.
run_while_held() {
  local name=$1 tries
  shift
  $FERRIX_LAUNCHER "$HOLD" "$name" held.marker &
  local holder=$!
  for ((tries = 0; tries < 300; ++tries)); do
    [ -e held.marker ] && break
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  [ -e held.marker ] || { echo "the holder did not start"; return 1; }
  run_ferrix "$@"
  rm -f held.marker
  wait "$holder"
}

@test "a drive held for writing, as a mounted volume is, is read; a file so held is not" {
  skip_unless_windows "a mounted file system holds its device on Windows only"
  [ -f "${HOLD-}" ] || skip "no mingw-w64 compiler for the program that holds the drive"
  head -c 65536 pattern.bin >whole.bin
  attach whole.bin
  run_while_held "$device" "$device" OUT.BIN -s 100 -l 1000
  expect_lines
  expect_status 0
  expect_pieces OUT.BIN whole.bin:100:1000
  rm OUT.BIN
  run_while_held whole.bin whole.bin OUT.BIN
  expect_lines '*** ERROR: Cannot open "WHOLE.BIN" !'
  expect_status 1
  [ ! -e OUT.BIN ]
}
