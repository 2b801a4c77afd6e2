#!/usr/bin/env bats
# Sources and destinations of 2 GiB to 8 GiB, and offsets and lengths past
# 32 bits. The files are sparse, made with truncate and a few marker bytes,
# and never written in full, so sizes and positions past 32 bits are checked
# at their edges, or compared whole by their bytes that are not zero.

load helpers

fixture() {
  printf 'abcdefghijklmnopqrst' >in.bin
}

# nonzero_runs FILE: the size, then each run of bytes that are not zero, as
# its offset and its bytes in hexadecimal. Only the parts of the file that
# hold data are read (SEEK_DATA and SEEK_HOLE), so two sparse files of
# gigabytes compare in a moment; runs are cut at every MiB mark alike.
nonzero_runs() {
  perl -e '
    use constant { SEEK_DATA => 3, SEEK_HOLE => 4, MIB => 1 << 20 };
    open my $f, "<", $ARGV[0] or die "$ARGV[0]: $!"; binmode $f;
    my $size = -s $f;
    print "size $size\n";
    my $pos = 0;
    while ($pos < $size) {
      my $data = sysseek($f, $pos, SEEK_DATA);
      last unless defined $data;
      my $hole = sysseek($f, $data, SEEK_HOLE);
      for (my $at = $data; $at < $hole; ) {
        my $end = ($at - $at % MIB) + MIB;
        $end = $hole if $hole < $end;
        sysseek($f, $at, 0);
        sysread($f, my $block, $end - $at) == $end - $at or die "short read";
        while ($block =~ /[^\0]+/g) {
          printf "%d %s\n", $at + $-[0], unpack("H*", $&);
        }
        $at = $end;
      }
      $pos = $hole;
    }' "$1"
}

# expect_same_bytes FILE EXPECTED: both hold the same bytes.
expect_same_bytes() {
  if [ "$(nonzero_runs "$1")" != "$(nonzero_runs "$2")" ]; then
    diff <(nonzero_runs "$2") <(nonzero_runs "$1")
    return 1
  fi
}

in_hex=6162636465666768696a6b6c6d6e6f7071727374

@test "a source offset of 2 GiB - 1 reads across the 2 GiB mark" {
  truncate -s 2147483651 big.bin
  put_hex big.bin 2147483640 0102030405060708090a0b
  run_ferrix big.bin OUT.BIN -s 2147483647
  expect_status 0
  expect_lines
  expect_hex OUT.BIN 08090a0b
  run_ferrix big.bin PART.BIN -s 2147483646 -l 9
  expect_status 0
  expect_lines "$shortened"
  expect_hex PART.BIN 0708090a0b
}

@test "a 5 GiB source is seen at its real size" {
  truncate -s 5368709120 big.bin
  put_hex big.bin 2147483647 aabbcc
  put_hex big.bin 5368709118 eeff
  for seek_end in '' -seekeof; do
    rm -f OUT.BIN
    run_ferrix big.bin OUT.BIN -s 2147483647 -l 3 $seek_end
    expect_status 0
    expect_lines
    expect_hex OUT.BIN aabbcc
  done
}

@test "-deof appends at the real end of a 4 GiB + 7 byte destination" {
  truncate -s 4294967303 out.bin
  put_hex out.bin 4294967296 01020304050607
  run_ferrix in.bin out.bin -deof
  expect_status 0
  expect_lines
  expect_size out.bin 4294967323
  expect_hex_at out.bin 4294967294 000001020304050607$in_hex
  expect_hex_at out.bin 0 0000000000000000000000000000000000000000
}

@test "a destination offset inside a 5 GiB file overwrites in place across 2 GiB" {
  truncate -s 5368709120 out.bin
  put_hex out.bin 5368709116 a1a2a3a4
  run_ferrix in.bin out.bin -d 2147483640
  expect_status 0
  expect_lines
  expect_size out.bin 5368709120
  expect_hex_at out.bin 2147483639 00${in_hex}00
  expect_hex_at out.bin 5368709116 a1a2a3a4
}

@test "a gap fill up to 2 GiB - 1 writes zeros, then the bytes cross 2 GiB" {
  truncate -s 2147400000 out.bin
  put_hex out.bin 2147399999 ee
  run_ferrix in.bin out.bin -d 2147483647
  expect_status 0
  expect_lines
  expect_size out.bin 2147483667
  expect_hex_at out.bin 2147399999 ee0000
  expect_hex_at out.bin 2147483645 0000$in_hex
  # Every byte of the 83647-byte gap is zero.
  [ "$(tail -c +2147400001 out.bin | head -c 83647 | tr -d '\0' | wc -c)" -eq 0 ]
}

# make_image FILE: an 8 GiB disk image with marker bytes around the places
# the tests patch, and at its start and end.
make_image() {
  truncate -s 8589934592 "$1"
  put_hex "$1" 0 aa
  put_hex "$1" 3221225471 bb
  put_hex "$1" 3221225492 cc
  put_hex "$1" 4294967295 dd
  put_hex "$1" 5368709119 ee
  put_hex "$1" 5368709140 ff
  put_hex "$1" 8589934591 99
}

# patch_image_at OFFSET EXPECTED_OFFSET: the 20 bytes of in.bin patched into
# a fresh image at the offset as typed land at the offset expected, byte for
# byte, and nothing else changes.
patch_image_at() {
  rm -f disk.img expected.img
  make_image disk.img
  run_ferrix in.bin disk.img -d "$1"
  expect_status 0
  expect_lines
  make_image expected.img
  put_hex expected.img "$2" "$in_hex"
  expect_same_bytes disk.img expected.img
}

@test "a patch lands at its offset past 2 and 4 GiB of an 8 GiB image" {
  check_cases patch_image_at <<'CASES'
0xC0000000|3221225472
0XC0000000|3221225472
$c0000000|3221225472
3221225472|3221225472
0x100000000|4294967296
4294967296|4294967296
5368709120|5368709120
0x140000000|5368709120
8589934572|8589934572
CASES
}

@test "a cut from past 4 GiB; a length past 4 GiB is shortened to the source" {
  truncate -s 6442450944 big.bin
  put_hex big.bin 4294967395 0102030405060708090a
  put_hex big.bin 6442450940 a1a2a3a4
  run_ferrix big.bin CUT.BIN -s 4294967396 -l 8
  expect_status 0
  expect_lines
  expect_hex CUT.BIN 0203040506070809
  rm CUT.BIN
  run_ferrix big.bin CUT.BIN -s0x17FFFFFFA -l 0x100000000
  expect_status 0
  expect_lines "$shortened"
  expect_hex CUT.BIN 0000a1a2a3a4
  run_ferrix big.bin CUT.BIN -s 6442450944
  expect_status 1
  expect_lines "$beyond_end"
  run_ferrix big.bin CUT.BIN -l -4294967296
  expect_status 0
  expect_lines
  expect_hex CUT.BIN 0000a1a2a3a4
}

@test "a gap fill from past 4 GiB to 5 GiB" {
  truncate -s 5368709110 out.bin
  put_hex out.bin 5368709109 ee
  run_ferrix in.bin out.bin -d 5368709120
  expect_status 0
  expect_lines
  expect_size out.bin 5368709140
  expect_hex_at out.bin 5368709109 ee00000000000000000000$in_hex
}

# Reads a FIFO to its end and prints the byte count and the first and last
# 16 bytes in hexadecimal. The FIFO is opened without waiting for a writer,
# so the program can open its end without waiting either; an end of input
# counts only once writer.done exists.
count_fifo() {
  perl -e '
    use Fcntl;
    sysopen(my $f, $ARGV[0], O_RDONLY | O_NONBLOCK) or die "$ARGV[0]: $!";
    open(my $ready, ">", "reader.ready") or die; close $ready;
    my ($count, $first, $last) = (0, "", "");
    my $wait = ""; vec($wait, fileno($f), 1) = 1;
    while (1) {
      my $got = sysread($f, my $block, 1 << 20);
      if (!defined $got) { select(my $r = $wait, undef, undef, 1); next; }
      if ($got == 0) {
        last if -e "writer.done";
        select(undef, undef, undef, 0.01);
        next;
      }
      $first = substr($first . $block, 0, 16) if length($first) < 16;
      $last = substr($last . $block, -16);
      $count += $got;
    }
    printf "%d %s %s\n", $count, unpack("H*", $first), unpack("H*", $last);
  ' "$1"
}

@test "a length of 0 copies to a real end above 4 GiB" {
  skip_unless_posix "the bytes go through a FIFO"
  truncate -s 4294967303 big.bin
  put_hex big.bin 2147483647 c0c1
  put_hex big.bin 4294967296 01020304050607
  mkfifo pipe
  count_fifo pipe >counted &
  local reader=$!
  local tries
  for ((tries = 0; tries < 500; ++tries)); do
    [ -e reader.ready ] && break
    sleep 0.01
  done
  run_ferrix big.bin pipe -s 2147483647
  touch writer.done
  wait "$reader"
  expect_status 0
  expect_lines
  [ "$(cat counted)" = "2147483656 c0c10000000000000000000000000000 00000000000000000001020304050607" ] ||
    { echo "counted: $(cat counted)"; return 1; }
}

teardown() {
  if [ -n "${tmpfs_dir:-}" ]; then umount "$tmpfs_dir"; fi
}

@test "a rescue of the last bytes below the largest offset copies those only" {
  # A source of the largest size a file can have, on a tmpfs of its own,
  # which holds one; its last 16 bytes, and then its last byte, are copied
  # to destination offset 100, and nothing else is read or written.
  mkdir shm
  mount -t tmpfs -o size=1m tmpfs shm 2>/dev/null ||
    skip "no tmpfs can be mounted here for a file of 2^63 - 1 bytes"
  tmpfs_dir=$BATS_TEST_TMPDIR/shm
  truncate -s 9223372036854775791 shm/huge.bin
  printf 'abcdefghijklmnop' >>shm/huge.bin
  # The destinations lie on the small tmpfs too: bytes written past their
  # ranges fill it at once.
  run_ferrix shm/huge.bin shm/OUT.BIN -s 0x7FFFFFFFFFFFFFEF -d 100 -rescue
  expect_status 0
  expect_lines
  [ "$(nonzero_runs shm/OUT.BIN)" = "size 116
100 6162636465666768696a6b6c6d6e6f70" ]
  run_ferrix shm/huge.bin shm/OUT2.BIN -s 0x7FFFFFFFFFFFFFFE -d 100 -rescue -reverse
  expect_status 0
  expect_lines
  [ "$(nonzero_runs shm/OUT2.BIN)" = "size 101
100 70" ]
}
