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

# mount_disk OPTION...: mounts the medium over a fresh copy of disk.bin.
mount_disk() {
  cp disk.bin image.bin
  mount_medium --image="$BATS_TEST_TMPDIR/image.bin" "$@"
}

# source_of KIND SECTOR-SIZE: sets $source and $source_name, as messages
# show it, to the medium's disk for KIND "file" or to a loop device over it
# for KIND "device".
source_of() {
  if [ "$1" = device ]; then
    attach_medium "$2"
    source=$medium_device
  else
    source=medium/disk.img
  fi
  source_name=$(tr a-z A-Z <<<"$source")
}

# expect_prefix FILE LIMIT: FILE holds the start of disk.bin, LIMIT bytes at
# most.
expect_prefix() {
  local size
  size=$(stat -c %s "$1")
  [ "$size" -le "$2" ] || { echo "$1 holds $size bytes, more than $2"; return 1; }
  expect_pieces "$1" "disk.bin:0:$size"
}

@test "a plain copy over a bad sector fails with Cannot read, having written only bytes it read" {
  # Each case: sector size, how the medium serves, how the disk is read.
  local case size serving kind
  for case in '512 cache file' '2048 cache file' '4096 cache file' \
    '512 direct file' '2048 direct file' '4096 direct file' \
    '512 direct device' '2048 direct device' '4096 direct device'; do
    read -r size serving kind <<<"$case"
    local options=(--sector-size="$size" --bad=$((102400 / size)))
    [ "$serving" = direct ] && options+=(--direct-io)
    mount_disk "${options[@]}"
    source_of "$kind" "$size"
    rm -f out.bin
    run_ferrix "$source" out.bin
    expect_status 1 || { echo "case $case"; return 1; }
    expect_lines "*** ERROR: Cannot read \"$source_name\" !" || { echo "case $case"; return 1; }
    expect_prefix out.bin 102400 || { echo "case $case"; return 1; }
    [ "$(medium_count failed_reads)" -ge 1 ] || { echo "case $case: no failed read"; return 1; }
    unmount_medium
  done
}

@test "ranges that miss the bad sector copy exactly" {
  # Each case: sector size, how the medium serves, how the disk is read, the
  # range. The bad sector holds bytes 102400 up to the sector size further.
  # Through the page cache a range must also miss the bad sector's page.
  local case size serving kind args
  for case in '512|cache|file|-l 102400' '2048|cache|file|-l 102400' \
    '4096|cache|file|-s 106496' '512|direct|file|-s 102912' \
    '2048|direct|file|-s 104448 -l 1000' '4096|direct|file|-l 102400' \
    '512|direct|device|-l 102400' '2048|direct|device|-l 102400' \
    '4096|direct|device|-s 106496'; do
    IFS='|' read -r size serving kind args <<<"$case"
    local options=(--sector-size="$size" --bad=$((102400 / size)))
    [ "$serving" = direct ] && options+=(--direct-io)
    mount_disk "${options[@]}"
    source_of "$kind" "$size"
    rm -f out.bin
    # shellcheck disable=SC2086
    run_ferrix "$source" out.bin $args
    expect_status 0 || { echo "case $case"; return 1; }
    expect_lines || { echo "case $case"; return 1; }
    local offset=0 length=0 word
    # shellcheck disable=SC2086
    set -- $args
    while [ $# -gt 0 ]; do
      word=$1
      shift
      case $word in
        -s) offset=$1 ;;
        -l) length=$1 ;;
      esac
    done
    [ "$length" -ne 0 ] || length=$((262144 - offset))
    expect_pieces out.bin "disk.bin:$offset:$length" || { echo "case $case"; return 1; }
    unmount_medium
  done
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

@test "a write onto a sector that cannot be written fails with Cannot write" {
  make_other_pattern patch.bin 4096
  # Each case: sector size, the unwritable sector, the destination offset.
  local case size sector offset
  for case in '512 3 1024' '2048 1 0' '4096 10 40000'; do
    read -r size sector offset <<<"$case"
    mount_disk --sector-size="$size" --bad-write="$sector"
    run_ferrix patch.bin medium/disk.img -d "$offset"
    expect_status 1 || { echo "case $case"; return 1; }
    expect_lines '*** ERROR: Cannot write "MEDIUM/DISK.IMG" !' || { echo "case $case"; return 1; }
    unmount_medium
    cmp -n "$size" -i $((sector * size)) image.bin disk.bin ||
      { echo "case $case: the unwritable sector changed"; return 1; }
  done
}
