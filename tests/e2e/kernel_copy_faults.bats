# The copy moves its bytes with a clone, the kernel's copy (copy_file_range)
# or sendfile, and makes a gap by growing the file's size; the
# fault-injection shim makes those calls fail, come back short or be
# interrupted. Every byte that was copied stays, a failure is put on the side
# that failed, and a refused call leaves the work to the next way, down to
# reads and writes.
# Read errors elsewhere: of read() in read_write_faults.bats, a source that
# ends early in source_ends_early.bats, a failing disk in failing_medium.bats,
# a rescue that goes on past them in rescue*.bats.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  skip_unless_posix "the fault shim is an LD_PRELOAD library"
  make_pattern in.bin 40000
  # Old destination bytes that differ from the source's almost everywhere.
  make_other_pattern old.bin 50000
}

# run_faulted RULES ARGS...: runs the program with the shim's rules on a
# fresh copy of the old destination in out.bin.
run_faulted() {
  local rules=$1
  shift
  cp old.bin out.bin
  FERRIX_FAULTS=$rules LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix "$@"
}

# check_fault RULES STATUS LINE PIECES: runs "in.bin out.bin $fault_args"
# under the RULES; the run ends with STATUS and the error LINE (none where it
# is empty), and out.bin holds the PIECES.
check_fault() {
  # shellcheck disable=SC2086 # the arguments and the pieces are words
  run_faulted "$1" in.bin out.bin $fault_args
  expect_status "$2"
  if [ -n "$3" ]; then
    expect_lines "*** ERROR: $3 !"
  else
    expect_lines
  fi
  # shellcheck disable=SC2086
  expect_out $4
}

# Each case: rules, then the exit code, the line and the pieces of out.bin
# expected from "in.bin out.bin -s 100 -d 7" (39900 bytes), which lie at
# places within a block that differ: no clone is tried. A first call cut
# short by the shim moves 19950 bytes.
@test "copy_file_range faults: refused calls hand over to sendfile; a failure names its side" {
  local done_all='old.bin:0:7 in.bin:100 old.bin:39907'
  local c=copy_file_range:in.bin
  local cases=(
    "$c:1+:short|0||$done_all"
    "$c:1:eintr-once|0||$done_all"
    # Refused: EXDEV, EINVAL, EOPNOTSUPP, ENOSYS, ETXTBSY.
    "$c:1+:18|0||$done_all"
    "$c:1+:22|0||$done_all"
    "$c:1+:95|0||$done_all"
    "$c:1+:38|0||$done_all"
    "$c:1+:26|0||$done_all"
    # Refused after a part went through: sendfile takes the rest.
    "$c:1:short,$c:2+:18|0||$done_all"
    "$c:1+:18,sendfile:in.bin:1+:22|0||$done_all"
    # EIO does not say which file failed: reads and writes take over.
    "$c:1:5|0||$done_all"
    "$c:1:5,read:in.bin:1:5|1|Cannot read \"IN.BIN\"|old.bin"
    "$c:1:short,$c:2:5,write:out.bin:1:5|1|Cannot write \"OUT.BIN\"|old.bin:0:7 in.bin:100:19950 old.bin:19957"
    # Only the destination gives these.
    "$c:1:28|1|Cannot write \"OUT.BIN\"|old.bin"
    "$c:1:short,$c:2:122|1|Cannot write \"OUT.BIN\"|old.bin:0:7 in.bin:100:19950 old.bin:19957"
    "$c:1:27|1|Cannot write \"OUT.BIN\"|old.bin"
  )
  fault_args="-s 100 -d 7"
  check_cases check_fault "${cases[@]}"
}

# The same as sendfile's, with the kernel's copy refused first.
@test "sendfile faults: short, interrupted and refused calls copy every byte; a failure names its side" {
  local done_all='old.bin:0:7 in.bin:100 old.bin:39907'
  local k=copy_file_range:in.bin:1+:18
  local cases=(
    "$k,sendfile:in.bin:1+:short|0||$done_all"
    "$k,sendfile:in.bin:1:eintr-once|0||$done_all"
    "$k,sendfile:in.bin:1:short,sendfile:in.bin:2:eintr-once|0||$done_all"
    # Refused before any byte moved: reads and writes do the copy.
    "$k,sendfile:in.bin:1:22|0||$done_all"
    "$k,sendfile:in.bin:1:38|0||$done_all"
    "$k,sendfile:in.bin:1:18|0||$done_all"
    "$k,sendfile:in.bin:1:95|0||$done_all"
    # EIO does not say which file failed: the rest is read and written,
    # which goes through when the failure has passed ...
    "$k,sendfile:in.bin:1:5|0||$done_all"
    "$k,sendfile:in.bin:1:short,sendfile:in.bin:2:5|0||$done_all"
    # ... and otherwise tells the failing side, after the bytes moved.
    "$k,sendfile:in.bin:1:5,read:in.bin:1:5|1|Cannot read \"IN.BIN\"|old.bin"
    "$k,sendfile:in.bin:1:5,write:out.bin:1:5|1|Cannot write \"OUT.BIN\"|old.bin"
    "$k,sendfile:in.bin:1:short,sendfile:in.bin:2:5,read:in.bin:1:5|1|Cannot read \"IN.BIN\"|old.bin:0:7 in.bin:100:19950 old.bin:19957"
    "$k,sendfile:in.bin:1:short,sendfile:in.bin:2:5,write:out.bin:2:28|1|Cannot write \"OUT.BIN\"|old.bin:0:7 in.bin:100:36334 old.bin:36341"
    # Only the destination gives these: no second try.
    "$k,sendfile:in.bin:1:short,sendfile:in.bin:2:28|1|Cannot write \"OUT.BIN\"|old.bin:0:7 in.bin:100:19950 old.bin:19957"
    "$k,sendfile:in.bin:1:short,sendfile:in.bin:2:122|1|Cannot write \"OUT.BIN\"|old.bin:0:7 in.bin:100:19950 old.bin:19957"
    "$k,sendfile:in.bin:1:short,sendfile:in.bin:2:27|1|Cannot write \"OUT.BIN\"|old.bin:0:7 in.bin:100:19950 old.bin:19957"
    "$k,sendfile:in.bin:1:32|1|Cannot write \"OUT.BIN\"|old.bin"
  )
  fault_args="-s 100 -d 7"
  check_cases check_fault "${cases[@]}"
}

# Each case: rules, then the exit code, the line and the pieces of out.bin
# expected from "in.bin out.bin -s 1000 -d 5096": the places within a block
# agree, so the 3096 bytes up to the source's first block boundary are
# copied, the next 32768 (eight blocks of 4 KiB) cloned, the last 3136
# copied. This file system cannot clone for real: a clone that goes through
# is left to the tests on one that can.
@test "clone faults: a refused clone is a copy of the same bytes; a failure names its side" {
  local done_all='old.bin:0:5096 in.bin:1000 old.bin:44096'
  local head='old.bin:0:5096 in.bin:1000:3096 old.bin:8192'
  local f=ficlonerange:in.bin
  local cases=(
    # Refused: EXDEV, EINVAL, EOPNOTSUPP, ETXTBSY.
    "$f:1:18|0||$done_all"
    "$f:1:22|0||$done_all"
    "$f:1:95|0||$done_all"
    "$f:1:26|0||$done_all"
    "$f:1:eintr-once|0||$done_all"
    # A full destination ends the run behind the head.
    "$f:1:28|1|Cannot write \"OUT.BIN\"|$head"
    "$f:1:122|1|Cannot write \"OUT.BIN\"|$head"
    # EIO does not say which file failed: the copy goes on, or tells.
    "$f:1:5|0||$done_all"
    "read:in.bin:@20000-20000:5|1|Cannot read \"IN.BIN\"|$head"
  )
  fault_args="-s 1000 -d 5096"
  check_cases check_fault "${cases[@]}"
}

# check_ways ARGS RULES WAY...: "in.bin out.bin ARGS" under the RULES
# copies every byte, and the shim's record of the clones, kernel copies and
# sendfile calls holds the WAYs, one a line, in order (see fault_shim.cc):
# a fast way lost behind a slower one that gets the bytes right shows there.
check_ways() {
  local args=$1 rules=$2
  shift 2
  rm -f ways
  # shellcheck disable=SC2086 # the arguments are words
  FERRIX_FAULT_RECORD=$BATS_TEST_TMPDIR/ways run_faulted "$rules" in.bin out.bin $args
  expect_status 0
  expect_lines
  local soff doff
  soff=$(sed -n 's/.*-s \([0-9]*\).*/\1/p' <<<"$args")
  doff=$(sed -n 's/.*-d \([0-9]*\).*/\1/p' <<<"$args")
  expect_out "old.bin:0:${doff:-0}" "in.bin:${soff:-0}" "old.bin:$((${doff:-0} + 40000 - ${soff:-0}))"
  printf '%s\n' "$@" | diff - ways
}

@test "each way of copying is tried in turn, and a refused one hands its bytes to the next" {
  local f=ficlonerange:in.bin:1+:95 c=copy_file_range:in.bin:1+:18
  # Where the places within a block agree, the head up to the source's
  # first block boundary is copied, the whole blocks are cloned, or, the
  # clone refused, copied, and then the tail. The clone is refused by the
  # shim, so that every file system answers alike.
  check_ways "-s 1000 -d 5096" "$f" \
    "copy_file_range in.bin out.bin 3096 3096" \
    "ficlonerange in.bin out.bin 4096 32768 8192 -95" \
    "copy_file_range in.bin out.bin 35904 35904"
  check_ways "-s 1000 -d 5096" "$f,$c" \
    "copy_file_range in.bin out.bin 3096 -18" "sendfile in.bin out.bin 3096 3096" \
    "ficlonerange in.bin out.bin 4096 32768 8192 -95" \
    "copy_file_range in.bin out.bin 35904 -18" "sendfile in.bin out.bin 35904 35904"
  # Where they differ, no clone is tried.
  check_ways "-s 100 -d 7" "" "copy_file_range in.bin out.bin 39900 39900"
  check_ways "-s 100 -d 7" "$c" \
    "copy_file_range in.bin out.bin 39900 -18" "sendfile in.bin out.bin 39900 39900"
}

# Each case: rules, then the exit code, the line and the pieces of out.bin
# expected from "in.bin out.bin -d 60000 -l 100" on the old 50000 bytes: a
# gap of 10000 zero bytes, made by growing the file's size. A run that
# fails before it copies a byte puts the file back to its old size.
@test "gap faults: a size limit or full disk is a failed write; a refused growth writes the zero bytes" {
  local done_all='old.bin zeros:10000 in.bin:0:100'
  local cases=(
    "ftruncate:out.bin:1:eintr-once|0||$done_all"
    "ftruncate:out.bin:1:27|1|Cannot write \"OUT.BIN\"|old.bin"
    "ftruncate:out.bin:1:28|1|Cannot write \"OUT.BIN\"|old.bin"
    "ftruncate:out.bin:1:5|1|Cannot write \"OUT.BIN\"|old.bin"
    # A file system that cannot grow a file so: the zero bytes are written.
    "ftruncate:out.bin:1:1|0||$done_all"
    "ftruncate:out.bin:1:22|0||$done_all"
    "ftruncate:out.bin:1:95|0||$done_all"
    "ftruncate:out.bin:1:22,write:out.bin:1+:short|0||$done_all"
    "ftruncate:out.bin:1:22,write:out.bin:1:28|1|Cannot write \"OUT.BIN\"|old.bin"
    # The gap made, the first write or read fails: the gap goes again.
    "copy_file_range:in.bin:1:28|1|Cannot write \"OUT.BIN\"|old.bin"
    "ftruncate:out.bin:1:22,copy_file_range:in.bin:1:28|1|Cannot write \"OUT.BIN\"|old.bin"
    "copy_file_range:in.bin:1:5,read:in.bin:1:5|1|Cannot read \"IN.BIN\"|old.bin"
  )
  fault_args="-d 60000 -l 100"
  check_cases check_fault "${cases[@]}"
}

# punch_in_bin: makes a hole of in.bin's bytes 8192 to 24575, or skips
# where this directory keeps no holes.
punch_in_bin() {
  fallocate -p -o 8192 -l 16384 in.bin 2>/dev/null &&
    [ "$(stat -c %b in.bin)" -le 56 ] ||
    skip "no hole can be punched in this directory"
}

# Each case: rules, then the exit code, the line and the pieces of out.bin
# expected from "in.bin out.bin", in.bin holding a hole at 8192 to 24575,
# onto the old 50000 bytes: the hole is punched into them.
@test "hole faults: a refused query reads the hole, a refused punch writes zeros; I/O errors end the run" {
  punch_in_bin
  local done_all='in.bin old.bin:40000'
  local first='in.bin:0:8192 old.bin:8192'
  local cases=(
    "|0||$done_all"
    # The hole is never read, so a fault there does no harm ...
    "read:in.bin:@10000-10000:5|0||$done_all"
    # ... unless the layout is refused and the hole read.
    "seek_data:in.bin:1+:22,read:in.bin:@10000-10000:5|1|Cannot read \"IN.BIN\"|old.bin"
    # The layout refused (EINVAL, ENXIO, EOPNOTSUPP): all of it is read.
    "seek_data:in.bin:1:22|0||$done_all"
    "seek_data:in.bin:1+:6|0||$done_all"
    "seek_data:in.bin:1+:95|0||$done_all"
    "seek_hole:in.bin:1+:22|0||$done_all"
    # A query that fails as a read fails.
    "seek_data:in.bin:1:5|1|Cannot read \"IN.BIN\"|old.bin"
    "seek_hole:in.bin:1:5|1|Cannot read \"IN.BIN\"|old.bin"
    "seek_data:in.bin:2:5|1|Cannot read \"IN.BIN\"|$first"
    # The punch refused (EOPNOTSUPP, EINVAL, ENOSYS, ENODEV): zeros written.
    "fallocate:out.bin:1:95|0||$done_all"
    "fallocate:out.bin:1:22|0||$done_all"
    "fallocate:out.bin:1:38|0||$done_all"
    "fallocate:out.bin:1:19|0||$done_all"
    "fallocate:out.bin:1:eintr-once|0||$done_all"
    "fallocate:out.bin:1:95,write:out.bin:1+:short|0||$done_all"
    # A punch or a write of the zeros that fails.
    "fallocate:out.bin:1:5|1|Cannot write \"OUT.BIN\"|$first"
    "fallocate:out.bin:1:28|1|Cannot write \"OUT.BIN\"|$first"
    "fallocate:out.bin:1:95,write:out.bin:1:28|1|Cannot write \"OUT.BIN\"|$first"
  )
  fault_args=""
  check_cases check_fault "${cases[@]}"
}

@test "a file whose blocks cover its size is not asked for holes" {
  # A query would fail as a read fails; a dense in.bin is copied without
  # one. The same file with a hole is asked, and the failure shows.
  [ "$(stat -c %b in.bin)" -ge 79 ] || skip "in.bin takes fewer blocks than its bytes here"
  local cases=(
    "seek_data:in.bin:1+:5,seek_hole:in.bin:1+:5|0||in.bin old.bin:40000"
  )
  fault_args=""
  check_cases check_fault "${cases[@]}"
  punch_in_bin
  check_cases check_fault "seek_data:in.bin:1+:5|1|Cannot read \"IN.BIN\"|old.bin"
}

@test "a hole stays a hole: punched into old bytes, left beyond the old end, the size set at the end" {
  punch_in_bin
  # A trailing hole too: in.bin is 65536 bytes, data at 0-8191 and
  # 24576-39999.
  truncate -s 65536 in.bin
  local blocks
  blocks=$(stat -c %b in.bin)
  # Onto dense old bytes, onto the start of a short file, into a new one.
  make_other_pattern old.bin 70000
  cp old.bin out.bin
  run_ferrix in.bin out.bin
  expect_status 0
  expect_out in.bin old.bin:65536
  [ "$(stat -c %b out.bin)" -le $((blocks + 16)) ] ||
    { echo "out.bin takes $(stat -c %b out.bin) blocks"; return 1; }
  head -c 1000 old.bin >out.bin
  run_ferrix in.bin out.bin
  expect_status 0
  expect_out in.bin
  # Where the file cannot grow by its size, the zeros are written, never
  # the bytes last read.
  head -c 1000 old.bin >out.bin
  FERRIX_FAULTS=$(no_kernel_copy in.bin),ftruncate:out.bin:1+:22 \
    LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix in.bin out.bin
  expect_status 0
  expect_out in.bin
  rm out.bin
  run_ferrix in.bin out.bin -d 1048576
  expect_status 0
  expect_out zeros:1048576 in.bin
  [ "$(stat -c %b out.bin)" -le "$blocks" ] ||
    { echo "out.bin takes $(stat -c %b out.bin) blocks"; return 1; }
}
