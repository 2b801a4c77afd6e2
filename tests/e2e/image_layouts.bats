# Disk images and other sparse files, copied on real file systems (tmpfs,
# ext4, XFS, btrfs; see filesystems.bash): the destination holds exactly the
# bytes that dd gives for the same job, and no more blocks than those bytes
# need, so holes in the source stay holes, the old bytes that a hole covers
# are given back, and a gap behind the destination's end is a hole too. On
# XFS and btrfs a copy between offsets a whole block apart shares the
# source's blocks. A gap that cannot be made leaves the destination at its
# old size.
# Neighbours: sizes past 32 bits in large_files.bats, the file-size limit
# for every kind of write in file_size_limit.bats.

load helpers
load filesystems
use_knobs

# The files are named upper-cased, as Windows creates them.
setup_file() {
  make_filesystems tmpfs ext4 xfs btrfs
  # The bytes of the data in the sources and, other ones, in the old
  # destinations; a layout's data at an offset are these bytes' at the
  # same offset, so that a shift shows.
  head -c 4M /dev/urandom >"$BATS_FILE_TMPDIR/new.bytes"
  head -c 4M /dev/urandom >"$BATS_FILE_TMPDIR/old.bytes"
}

teardown_file() {
  remove_filesystems
}

# make_layouts FILE LAYOUT BYTES...: the files of the layouts (see
# layouts.pl); BYTES new or old, the bytes of the source or the old
# destination.
make_layouts() {
  local -a args=()
  while [ $# -gt 0 ]; do
    args+=("$1" "$2" "$BATS_FILE_TMPDIR/$3.bytes")
    shift 3
  done
  perl "$BATS_TEST_DIRNAME/layouts.pl" make "${args[@]}"
}

# expect_layout EXPECTED FILE: FILE holds the bytes of EXPECTED and, where
# the program makes holes, no more allocated than those bytes need.
expect_layout() {
  local holes=holes
  [ "$FERRIX_PLATFORM" = posix ] || holes=
  perl "$BATS_TEST_DIRNAME/layouts.pl" compare "$1" "$2" $holes
}

# copy_like_dd SOURCE REFERENCE ARGS: what the copy of SOURCE into a
# destination with the ARGS (-s, -l, -d, -deof) must give, copied by dd
# into REFERENCE, which holds the destination's old bytes.
copy_like_dd() {
  local skip=0 length=0 seek=0 args
  read -ra args <<<"$3"
  set -- "$1" "$2" "${args[@]}"
  local source=$1 reference=$2
  shift 2
  while [ $# -gt 0 ]; do
    case $1 in
      -s) skip=$2 && shift ;;
      -l) length=$2 && shift ;;
      -d) seek=$2 && shift ;;
      -deof) seek=$(stat -c %s "$reference") ;;
    esac
    shift
  done
  [ "$length" -ne 0 ] || length=$(($(stat -c %s "$source") - skip))
  dd if="$source" of="$reference" bs=1M iflag=skip_bytes,count_bytes \
    oflag=seek_bytes skip="$skip" seek="$seek" count="$length" conv=notrunc \
    status=none
}

# check_layout SOURCE DESTINATION ARGS: copies a source of the layout
# SOURCE into a destination of the layout DESTINATION ("-": none) with
# the ARGS, then compares its bytes, and where the program makes holes,
# its blocks, with those of dd's copy.
check_layout() {
  local reference=$BATS_TEST_TMPDIR/reference.img
  make_layouts SRC.IMG "$1" new OUT.IMG "$2" old "$reference" "$2" old
  copy_like_dd SRC.IMG "$reference" "$3"
  # shellcheck disable=SC2086 # the arguments are words
  run_ferrix SRC.IMG OUT.IMG $3
  expect_status 0
  expect_lines
  expect_layout "$reference" OUT.IMG
  # The system's ways: the holes found (a range of one byte covers none),
  # the data never read and written through the program unless -verify
  # digests it.
  if [ "$FERRIX_PLATFORM" = posix ]; then
    local ways=(system)
    [[ $1 != *h* || $3 =~ -l\ 1($|\ ) ]] || ways+=(holes)
    [[ $3 == *-verify* ]] || ways+=(-blocks)
    expect_ways "${ways[@]}"
  fi
}

@test "holes at the start, middle and end of the source, into a new file" {
  for_each_filesystem check_cases check_layout <<'CASES'
h1M,d64K,h512K,d100000|-|
d64K,h1M,d64K|-|
d64K,h1M|-|
h2M|-|
d5000,h1M,d7000,h600K,d3|-|
# A range that starts, ends, or starts and ends inside a hole.
h1M,d64K,h512K,d100000|-|-s 500000
d64K,h1M,d64K|-|-l 1100000
h1M,d64K,h512K,d100000|-|-s 500000 -l 700000
d5000,h1M,d7000,h600K,d3|-|-s 4000 -l 1060000 -d 777
# -verify passes the data through the program, never the holes.
h1M,d64K,h512K,d100000|-|-verify
d5000,h1M,d7000,h600K,d3|-|-s 4000 -l 1060000 -d 777 -verify
CASES
}

@test "a sparse source over a destination that is shorter, dense, sparse" {
  for_each_filesystem check_cases check_layout <<'CASES'
d64K,h1M,d64K|d100000|
d64K,h1M,d64K|d3M|
d64K,h1M,d64K|d3M|-s 1000 -d 5000
h1M,d64K,h512K,d100000|d3M|-s 500000
d5000,h1M,d7000,h600K,d3|d3M|-d 12345
d64K,h1M|d3M|-d 2097152
d1M|d3M|-d 4096
d64K,h1M,d64K|d64K,h2M,d64K|
d64K,h1M,d64K|d64K,h2M,d64K|-d 1048576
h2M|d64K,h2M,d64K|-d 100000
CASES
}

@test "the gap behind the destination's end is a hole, also one of 100 GiB" {
  for_each_filesystem check_cases check_layout <<'CASES'
d64K,h1M,d64K|-|-d 3145728
d64K,h1M,d64K|d100000|-d 1048576
d64K,h1M|d100000|-d 1000001 -s 1000
d64K,h1M,d64K|-|-d 107374182400
d5000,h1M,d7000|d100000|-d 107374182400 -l 1
d64K,h1M,d64K|d64K,h1M|-deof
h1M,d64K|d100000|-deof
CASES
}

# check_failed_gap DESTINATION ARGS BLOCKS: a copy of 100000 bytes with the
# ARGS into a destination of the layout DESTINATION ("-": none) under a
# file-size limit of BLOCKS KiB (0: none, the file system is full) fails
# before it has written a byte of the range, and leaves the destination as
# it found it: its size, its bytes, its holes; a new one empty.
check_failed_gap() {
  local before=$BATS_TEST_TMPDIR/before.img
  make_layouts SRC.IMG d100000 new OUT.IMG "$1" old "$before" "$1" old
  [ -e "$before" ] || : >"$before"
  if [ "$3" -eq 0 ]; then
    fill_filesystem
    # shellcheck disable=SC2086 # the arguments are words
    run_ferrix SRC.IMG OUT.IMG $2
    rm -f filler
  else
    # shellcheck disable=SC2086
    run_limited "$3" SRC.IMG OUT.IMG $2
  fi
  expect_status 1
  expect_lines '*** ERROR: Cannot write "OUT.IMG" !'
  expect_layout "$before" OUT.IMG
}

# Takes all the room left on the file system with one file, "filler".
fill_filesystem() {
  fallocate -l "$(df -B1 --output=avail . | tail -n 1)" filler
  dd if=/dev/zero of=filler bs=4K oflag=append conv=notrunc status=none \
    2>/dev/null || true
}

@test "a gap that cannot be made, or whose first write fails, leaves the destination's size" {
  skip_unless_posix "the file-size limit is a POSIX resource limit"
  for_each_filesystem check_cases check_failed_gap <<'CASES'
-|-d 107374182400 -l 1|1048576
d100000|-d 107374182400 -l 1|1048576
d64K,h1M|-d 107374182400|1048576
# The gap reaches the limit exactly; the range's first write fails.
d100000|-d 1048576 -l 10|1024
-|-d 1048576|1024
CASES
  # On a full file system the gap, a hole, takes no room, but the range
  # does: tmpfs ends exactly where its size says.
  FERRIX_KINDS=tmpfs for_each_filesystem check_cases check_failed_gap <<'CASES'
d100000|-d 107374182400 -l 4096|0
-|-d 1048576|0
CASES
}

# check_clone DESTINATION ARGS: copies a dense source of 1 MiB and 5000
# bytes into a destination of the layout DESTINATION with the ARGS, and
# finds the bytes exact and some of the destination's blocks shared.
check_clone() {
  local reference=$BATS_TEST_TMPDIR/reference.img
  make_layouts SRC.IMG d1053576 new OUT.IMG "$1" old "$reference" "$1" old
  copy_like_dd SRC.IMG "$reference" "$2"
  # shellcheck disable=SC2086 # the arguments are words
  run_ferrix SRC.IMG OUT.IMG $2
  expect_status 0
  expect_lines
  expect_layout "$reference" OUT.IMG
  expect_ways clone
  filefrag -sv OUT.IMG >filefrag.txt
  grep -q shared filefrag.txt || {
    cat filefrag.txt
    echo "OUT.IMG shares no block with SRC.IMG"
    return 1
  }
}

@test "on XFS and btrfs, a copy between offsets a whole block apart is a clone" {
  skip_unless_posix "Wine clones no blocks"
  command -v filefrag >/dev/null || skip "filefrag (e2fsprogs) is missing"
  FERRIX_KINDS="xfs btrfs" for_each_filesystem check_cases check_clone <<'CASES'
-|
-|-s 4096 -d 8192 -l 1048576
d3M|-s 4096 -d 8192 -l 1048576
# The unaligned head and tail are copied, the middle cloned.
-|-s 1000 -d 1000
d3M|-s 100 -d 4196 -l 600000
# -verify reads the source again rather than give up the clone.
-|-verify
d3M|-s 100 -d 4196 -l 600000 -verify
CASES
}
