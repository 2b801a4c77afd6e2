#!/usr/bin/env bats
# Ranges, clamping, gaps, placement and the copy job's errors.

load helpers

# The bytes first..first+count-1 of the 251-byte pattern, in hexadecimal.
pattern_hex() {
  perl -e 'printf "%02x", ($_ % 251) for $ARGV[0] .. $ARGV[0] + $ARGV[1] - 1' "$1" "$2"
}

# check_settled OFFSET LENGTH WARNED COUNT: "A B -s OFFSET -l LENGTH" copies
# COUNT bytes, after the warning where WARNED says "yes".
check_settled() {
  rm -f B
  run_ferrix A B -s "$1" -l "$2"
  if [ "$3" = yes ]; then expect_lines "$shortened"; else expect_lines; fi
  expect_status 0
  expect_hex B "$(pattern_hex "$1" "$4")"
}

@test "the source range is settled against the source size" {
  make_pattern A 100
  check_cases check_settled <<'CASES'
40|0|no|60
40|60|no|60
40|61|yes|60
40|2147483647|yes|60
99|0|no|1
0|1|no|1
0|100|no|100
CASES
}

@test "an offset at or beyond the end and an empty source are errors" {
  make_pattern A 100
  : >EMPTY
  for args in "A B -s 100" "A B -s 5000" "EMPTY B" "EMPTY B -seekeof -l 3"; do
    # shellcheck disable=SC2086
    run_ferrix $args
    expect_lines "$beyond_end"
    expect_status 1
    [ ! -e B ]
  done
}

@test "a negative length copies nothing but still opens the destination and fills the gap" {
  make_pattern A 100
  run_ferrix A B -l -5 -d 3
  expect_lines
  expect_status 0
  expect_hex B 000000
}

@test "a missing destination is created, with a gap of zero bytes before the offset" {
  make_pattern A 5
  run_ferrix A NEW.BIN -d 10
  expect_status 0
  expect_hex NEW.BIN "00000000000000000000$(pattern_hex 0 5)"
}

# check_in_place SIZE OFFSET HEX: A, 4 bytes, copied with -d OFFSET onto a
# B of SIZE bytes 0xee gives the bytes HEX.
check_in_place() {
  head -c "$1" /dev/zero | tr '\0' '\356' >B
  run_ferrix A B -d "$2"
  expect_status 0
  expect_hex B "$3"
}

@test "the destination is written in place and never shortened" {
  make_pattern A 4
  check_cases check_in_place <<'CASES'
8|0|00010203eeeeeeee
8|2|eeee00010203eeee
8|4|eeeeeeee00010203
8|6|eeeeeeeeeeee00010203
2|5|eeee00000000010203
0|0|00010203
CASES
}

@test "-deof appends at the end and wins over any destination offset" {
  make_pattern A 3
  printf 'xyz' >B
  for args in "A B -deof" "A B -d 1 -deof" "A B -deof -d 1" "A B -d eof -d 0"; do
    printf 'xyz' >B
    # shellcheck disable=SC2086
    run_ferrix $args
    expect_status 0
    expect_hex B 78797a000102
  done
}

@test "-seekeof gives the same result as a plain copy" {
  make_pattern A 50
  run_ferrix A B -seekeof -s 7 -l 9
  expect_status 0
  expect_hex B "$(pattern_hex 7 9)"
}

@test "blocks and gaps of several blocks are copied exactly" {
  make_pattern A 40000
  run_ferrix A B -s 3 -l 32778 -d 32778
  expect_status 0
  [ "$(stat -c %s B)" -eq 65556 ]
  cmp <(head -c 32778 /dev/zero) <(head -c 32778 B)
  cmp <(tail -c +4 A | head -c 32778) <(tail -c +32779 B)
}

@test "the warning comes before the destination's error" {
  make_pattern A 10
  mkdir DIR
  run_ferrix A DIR -l 11
  expect_lines "$shortened" '*** ERROR: Cannot open/create "DIR" !'
  expect_status 1
}

@test "a missing source and a destination in a missing folder cannot be opened" {
  make_pattern A 10
  run_ferrix missing B
  expect_lines '*** ERROR: Cannot open "MISSING" !'
  expect_status 1
  run_ferrix A NODIR/B
  expect_lines '*** ERROR: Cannot open/create "NODIR/B" !'
  expect_status 1
  [ ! -e B ]
}

# check_like_dd SOURCE-SIZE OFFSET LENGTH DEST-SIZE DEST-OFFSET APPEND: the
# destination ends as dd makes it from the same range.
check_like_dd() {
  local ssize=$1 soff=$2 len=$3 dsize=$4 doff=$5 append=$6
  make_pattern S "$ssize"
  head -c "$dsize" /dev/urandom >D
  cp D EXPECTED
  local count=$((ssize - soff)) seek=$doff
  if [ "$len" -gt 0 ] && [ "$len" -lt "$count" ]; then count=$len; fi
  if [ "$len" -lt 0 ]; then count=0; fi
  if [ "$append" = yes ]; then seek=$dsize; fi
  if [ "$count" -gt 0 ]; then
    dd if=S of=EXPECTED bs=16K conv=notrunc iflag=skip_bytes,count_bytes \
      oflag=seek_bytes skip="$soff" count="$count" seek="$seek" status=none
  elif [ "$seek" -gt "$dsize" ]; then
    truncate -s "$seek" EXPECTED
  fi
  local flags=(-s "$soff" -l "$len" -d "$doff")
  if [ "$append" = yes ]; then flags+=(-deof); fi
  run_ferrix S D "${flags[@]}"
  expect_status 0
  cmp EXPECTED D
}

@test "the destination matches dd's on a table of ranges" {
  # source size, offset, length, destination size, destination offset, append
  check_cases check_like_dd <<'CASES'
1|0|0|0|0|no
100|0|0|50|0|no
100|10|20|50|45|no
100|10|20|50|70|no
100|99|0|200|3|no
32778|0|0|0|0|no
40000|5|32778|100|0|no
40000|16383|16385|0|16385|no
40000|0|0|70000|32778|no
40000|1|100000|10|65546|no
5000|17|-3|10|20000|no
5000|0|4000|3000|0|yes
70000|123|0|33|9|yes
CASES
}
