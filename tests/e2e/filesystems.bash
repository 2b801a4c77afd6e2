# Real file systems, for the suites that look at how a file lies on its
# medium: holes, allocated blocks, shared extents. make_filesystems, called
# from setup_file, mounts each kind asked for once per suite below
# $BATS_FILE_TMPDIR: tmpfs as it is, ext4, XFS and btrfs on loop devices over
# small sparse image files; remove_filesystems, from teardown_file, unmounts
# every one that was mounted, which frees its loop device too. A kind that
# cannot be made or mounted here is left out, with one line on the suite's
# output that says why.

# The sizes of the file systems: small, as the suites' files are a few MiB,
# but no smaller than mkfs.xfs and mkfs.btrfs accept.
declare -gA filesystem_sizes=([tmpfs]=64M [ext4]=64M [xfs]=300M [btrfs]=300M)

# make_filesystems KIND...: mounts each KIND (tmpfs, ext4, xfs, btrfs) at
# $BATS_FILE_TMPDIR/fs/KIND and lists those mounted in
# $BATS_FILE_TMPDIR/filesystems, one a line.
make_filesystems() {
  local kind reason
  : >"$BATS_FILE_TMPDIR/filesystems"
  : >"$BATS_FILE_TMPDIR/mounts"
  for kind in "$@"; do
    if reason=$(mount_filesystem "$kind" 2>&1); then
      echo "$kind" >>"$BATS_FILE_TMPDIR/filesystems"
    else
      echo "# $kind skipped: $(head -n 1 <<<"$reason")" >&3
    fi
  done
}

# mount_filesystem KIND: mounts one; on failure prints why and returns 1.
mount_filesystem() {
  local kind=$1 dir=$BATS_FILE_TMPDIR/fs/$1 image=$BATS_FILE_TMPDIR/$1.img
  local size=${filesystem_sizes[$1]}
  if [ "$(id -u)" -ne 0 ]; then
    echo "mounting needs root"
    return 1
  fi
  mkdir -p "$dir"
  if [ "$kind" = tmpfs ]; then
    mount -t tmpfs -o "size=$size" tmpfs "$dir" || return 1
    echo "$dir" >>"$BATS_FILE_TMPDIR/mounts"
    return 0
  fi
  command -v "mkfs.$kind" >/dev/null || {
    echo "mkfs.$kind is missing"
    return 1
  }
  command -v losetup >/dev/null && losetup --find >/dev/null 2>&1 || {
    echo "no loop device can be had here"
    return 1
  }
  local -a mkfs=("mkfs.$kind" -q) options=(loop)
  case $kind in
    ext4) mkfs+=(-F -b 4096) ;;
    # Without speculative preallocation past the end of a file, which
    # XFS keeps for a while after a close, the blocks a file holds are
    # the blocks of its data.
    xfs) mkfs+=(-m reflink=1) options+=(allocsize=4k) ;;
  esac
  truncate -s "$size" "$image"
  "${mkfs[@]}" "$image" >"$image.log" 2>&1 || {
    echo "mkfs.$kind failed: $(grep -v '^$' "$image.log" | head -n 1)"
    return 1
  }
  local IFS=,
  mount -o "${options[*]}" "$image" "$dir" || return 1
  echo "$dir" >>"$BATS_FILE_TMPDIR/mounts"
}

# remove_filesystems: unmounts what make_filesystems mounted; one that is
# still busy is detached from the tree at once and goes when it is free.
remove_filesystems() {
  local dir
  [ -f "$BATS_FILE_TMPDIR/mounts" ] || return 0
  while read -r dir; do
    umount "$dir" 2>/dev/null || umount -l "$dir"
  done <"$BATS_FILE_TMPDIR/mounts"
  rm -f "$BATS_FILE_TMPDIR"/*.img
}

# for_each_filesystem CHECK ARGS... <TABLE: runs CHECK with the ARGS, and
# the standard input given, once on each file system that was mounted, in
# a new, empty directory there (see enter_filesystem), naming the file
# system on the output first. FERRIX_KINDS, a list of kinds, narrows them.
# Skips the test when none is left.
for_each_filesystem() {
  local kind table ran=false
  local -a kinds
  table=$(cat)
  mapfile -t kinds <"$BATS_FILE_TMPDIR/filesystems"
  for kind in "${kinds[@]}"; do
    [ -z "${FERRIX_KINDS-}" ] || [[ " $FERRIX_KINDS " == *" $kind "* ]] ||
      continue
    echo "on $kind"
    enter_filesystem "$kind"
    "$@" <<<"$table"
    leave_filesystem
    ran=true
  done
  $ran || skip "none of ${FERRIX_KINDS:-the file systems} could be mounted here"
}

# enter_filesystem KIND: moves into a new, empty directory on that file
# system, removed by leave_filesystem.
enter_filesystem() {
  fs_work=$BATS_FILE_TMPDIR/fs/$1/work
  rm -rf "$fs_work"
  mkdir "$fs_work"
  cd "$fs_work" || return 1
}

# leave_filesystem: removes the directory of enter_filesystem, so that the
# next check has the room of the whole file system.
leave_filesystem() {
  cd "$BATS_TEST_TMPDIR" || return 1
  rm -rf "$fs_work"
}
