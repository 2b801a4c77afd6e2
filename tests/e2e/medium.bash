# The failing medium (tests/medium/failing_medium.cc) for the end-to-end
# suites: a FUSE file system mounted in the test's directory, serving
# medium/disk.img with sectors that fail where the test says, and loop devices
# over that disk. FERRIX_MEDIUM names the medium's program. Where FUSE or a
# loop device is not to be had, the test is skipped with a line that says
# why. teardown() below takes everything down again, after a failure too; a
# file that needs a teardown of its own calls medium_teardown from it.

if [ -n "${FERRIX_MEDIUM:-}" ]; then
  FERRIX_MEDIUM=$(cd "$(dirname "$FERRIX_MEDIUM")" && pwd)/$(basename "$FERRIX_MEDIUM")
fi
medium_dir=
medium_loops=()

teardown() {
  medium_teardown
}

# mount_medium OPTION...: mounts the medium with those options at
# $BATS_TEST_TMPDIR/medium (see failing_medium.cc for the options) and sets
# $medium_disk to the path of its disk. The options name what must fail; a
# mistake in them fails the test, while a host that cannot mount FUSE skips
# it.
mount_medium() {
  [ "$FERRIX_PLATFORM" = posix ] || skip "the failing medium is Linux's"
  [ -n "${FERRIX_MEDIUM:-}" ] ||
    skip "the failing medium was not built: libfuse3 (libfuse3-dev) is missing"
  [ -x "$FERRIX_MEDIUM" ] || { echo "FERRIX_MEDIUM=$FERRIX_MEDIUM is no program"; return 1; }
  [ -c /dev/fuse ] || skip "/dev/fuse is missing: FUSE cannot be mounted here"
  medium_dir=$BATS_TEST_TMPDIR/medium
  mkdir -p "$medium_dir" || return 1
  local status=0
  "$FERRIX_MEDIUM" "$@" "$medium_dir" 2>"$BATS_TEST_TMPDIR/medium.err" ||
    status=$?
  # Exit code 2 is a mistake in the options, the test's own.
  if [ "$status" -eq 2 ]; then
    cat "$BATS_TEST_TMPDIR/medium.err"
    return 1
  elif [ "$status" -ne 0 ]; then
    medium_dir=
    skip "FUSE cannot be mounted here: $(head -n 1 "$BATS_TEST_TMPDIR/medium.err")"
  fi
  medium_disk=$medium_dir/disk.img
}

# attach_medium SECTOR-SIZE: makes a loop device with that logical sector
# size over the medium's disk and sets $medium_device to its absolute name.
# The medium should serve with --direct-io, so that the loop device's reads
# reach it sector by sector, not in pages.
attach_medium() {
  attach_loop "$medium_disk" "$1"
}

# attach_loop FILE SECTOR-SIZE: makes a loop device with that logical sector
# size over FILE and sets $medium_device to its absolute name. Skips the
# test, saying why, where loop devices cannot be made.
attach_loop() {
  command -v losetup >/dev/null || skip "losetup is missing: no loop devices"
  local loop
  if ! loop=$(losetup -b "$2" --show -f "$1" 2>"$BATS_TEST_TMPDIR/losetup.err"); then
    skip "loop devices cannot be made here: $(head -n 1 "$BATS_TEST_TMPDIR/losetup.err")"
  fi
  medium_loops+=("$loop")
  medium_device=$loop
}

# mount_disk OPTION...: mounts the medium over image.bin, a fresh copy of
# the test's disk.bin.
mount_disk() {
  cp disk.bin image.bin
  mount_medium --image="$BATS_TEST_TMPDIR/image.bin" "$@"
}

# source_of KIND SECTOR-SIZE: sets $source and $source_name, as messages
# show it, to the medium's disk for KIND "file" or to a loop device of that
# sector size over it for KIND "device".
source_of() {
  if [ "$1" = device ]; then
    attach_medium "$2"
    source=$medium_device
  else
    source=medium/disk.img
  fi
  source_name=$(tr a-z A-Z <<<"$source")
}

# detach_medium: takes down the loop devices made by attach_medium and
# attach_loop.
detach_medium() {
  local loop
  for loop in "${medium_loops[@]}"; do losetup -d "$loop"; done
  medium_loops=()
}

# unmount_medium: detaches the loop devices and unmounts the medium. A loop
# device lets go of its file a moment after it is detached, so the unmount
# is tried for a while; the last resort is a lazy unmount, which the
# medium's program outlives until its file is let go.
unmount_medium() {
  detach_medium
  [ -n "$medium_dir" ] || return 0
  local try
  for try in $(seq 50); do
    if umount "$medium_dir" 2>/dev/null; then
      medium_dir=
      return 0
    fi
    sleep 0.1
  done
  umount -l "$medium_dir"
  medium_dir=
}

medium_teardown() {
  unmount_medium
}

# medium_count NAME: the medium's count "reads" (requests served) or
# "failed_reads" since it was mounted.
medium_count() {
  sed -n "s/^$1 //p" "$medium_dir/stats"
}

# medium_sector_reads SECTOR: how often the sector was read since the mount.
medium_sector_reads() {
  local count
  count=$(awk -v s="$1" '$1 == "sector" && $2 == s { print $3 }' "$medium_dir/stats")
  echo "${count:-0}"
}

# expect_direct_reads RECORD UNIT: the fault shim's RECORD holds direct
# reads, each of whole UNITs from a UNIT's start, and none of them refused
# (EINVAL): a read that the cache serves after a refused direct one gets
# the bytes right as well, but reaches ahead into failing sectors.
expect_direct_reads() {
  grep -q '^direct-read ' "$1" || { echo "no direct read"; return 1; }
  if awk -v unit="$2" '$1 == "direct-read" &&
      ($3 % unit != 0 || $4 % unit != 0 || $5 == -22) { print; bad = 1 }
      END { exit !bad }' "$1"; then
    echo "direct reads above are not of whole sectors, or were refused"
    return 1
  fi
}
