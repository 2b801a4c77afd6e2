# Copies from and onto a failing medium: a disk served by a FUSE file system
# whose sectors fail where each case says, read as a file (through the page
# cache or around it) and as a loop device of its sector size. A plain copy
# reports the first failure and never writes a byte it did not read.
# Read errors elsewhere, made by the fault shim: of read() in
# read_write_faults.bats, over the kernel's copy in kernel_copy_faults.bats,
# a source that ends early in source_ends_early.bats; a rescue in rescue*.bats.

load helpers
load medium

fixture() {
  make_pattern disk.bin 262144
}

# expect_prefix FILE LIMIT: FILE holds the start of disk.bin, LIMIT bytes at
# most.
expect_prefix() {
  local size
  size=$(stat -c %s "$1")
  [ "$size" -le "$2" ] || { echo "$1 holds $size bytes, more than $2"; return 1; }
  expect_pieces "$1" "disk.bin:0:$size"
}

# mount_bad SIZE SERVING KIND: mounts the disk with sectors of SIZE bytes,
# the one at byte 102400 bad, served through the page cache ("cache") or
# around it ("direct"), and takes its source as KIND (see source_of).
mount_bad() {
  local options=(--sector-size="$1" --bad=$((102400 / $1)))
  if [ "$2" = direct ]; then options+=(--direct-io); fi
  mount_disk "${options[@]}"
  source_of "$3" "$1"
}

# check_bad_sector SIZE SERVING KIND: a plain copy of the disk with a bad
# sector, as mount_bad mounts it, fails with Cannot read, having written
# only bytes it read.
check_bad_sector() {
  mount_bad "$@"
  rm -f out.bin
  run_ferrix "$source" out.bin
  expect_status 1
  expect_lines "*** ERROR: Cannot read \"$source_name\" !"
  expect_prefix out.bin 102400
  [ "$(medium_count failed_reads)" -ge 1 ] || { echo "no failed read"; return 1; }
  unmount_medium
}

@test "a plain copy over a bad sector fails with Cannot read, having written only bytes it read" {
  check_cases check_bad_sector <<'CASES'
512|cache|file
2048|cache|file
4096|cache|file
512|direct|file
2048|direct|file
4096|direct|file
512|direct|device
2048|direct|device
4096|direct|device
CASES
}

# check_missed SIZE SERVING KIND ARGS: a copy of the range that ARGS give
# (-s and -l), from the disk with a bad sector as mount_bad mounts it,
# misses the sector and copies exactly.
check_missed() {
  mount_bad "$1" "$2" "$3"
  rm -f out.bin
  # shellcheck disable=SC2086
  run_ferrix "$source" out.bin $4
  expect_status 0
  expect_lines
  local offset=0 length=0 word
  # shellcheck disable=SC2086
  set -- $4
  while [ $# -gt 0 ]; do
    word=$1
    shift
    case $word in
      -s) offset=$1 ;;
      -l) length=$1 ;;
    esac
  done
  [ "$length" -ne 0 ] || length=$((262144 - offset))
  expect_pieces out.bin "disk.bin:$offset:$length"
  unmount_medium
}

@test "ranges that miss the bad sector copy exactly" {
  # The bad sector holds bytes 102400 up to the sector size further. Through
  # the page cache a range must also miss the bad sector's page.
  check_cases check_missed <<'CASES'
512|cache|file|-l 102400
2048|cache|file|-l 102400
4096|cache|file|-s 106496
512|direct|file|-s 102912
2048|direct|file|-s 104448 -l 1000
4096|direct|file|-l 102400
512|direct|device|-l 102400
2048|direct|device|-l 102400
4096|direct|device|-s 106496
CASES
}

@test "a plain copy of a healthy medium reads every sector exactly once" {
  local size serving options
  for size in 512 2048 4096; do
    for serving in cache direct; do
      options=(--sector-size="$size")
      [ "$serving" = direct ] && options+=(--direct-io)
      mount_disk "${options[@]}"
      rm -f out.bin
      run_ferrix medium/disk.img out.bin
      expect_status 0 && expect_lines && expect_pieces out.bin disk.bin ||
        { echo "sectors of $size, $serving"; return 1; }
      local counts
      counts=$(awk '$1 == "sector" { print $3 }' "$medium_dir/stats" | sort | uniq -c)
      [ "$counts" = "$(printf '%7d 1' $((262144 / size)))" ] ||
        { echo "sectors of $size, $serving: read counts $counts"; return 1; }
      unmount_medium
    done
  done
}

@test "a sector that fails its first read is read again and copied" {
  local size
  for size in 512 4096; do
    mount_disk --sector-size="$size" --flaky=$((131072 / size)) --direct-io
    rm -f out.bin
    run_ferrix medium/disk.img out.bin
    expect_status 0 && expect_lines && expect_pieces out.bin disk.bin ||
      { echo "sectors of $size"; return 1; }
    [ "$(medium_count failed_reads)" -eq 1 ] || { echo "sectors of $size"; return 1; }
    unmount_medium
  done
}

# check_bad_write SIZE SECTOR OFFSET: with sectors of SIZE bytes, SECTOR
# unwritable, a write of patch.bin at OFFSET fails with Cannot write and
# leaves that sector as it was.
check_bad_write() {
  mount_disk --sector-size="$1" --bad-write="$2"
  run_ferrix patch.bin medium/disk.img -d "$3"
  expect_status 1
  expect_lines '*** ERROR: Cannot write "MEDIUM/DISK.IMG" !'
  unmount_medium
  cmp -n "$1" -i $(($2 * $1)) image.bin disk.bin
}

@test "a write onto a sector that cannot be written fails with Cannot write" {
  make_other_pattern patch.bin 4096
  check_cases check_bad_write <<'CASES'
512|3|1024
2048|1|0
4096|10|40000
CASES
}
