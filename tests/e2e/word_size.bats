#!/usr/bin/env bats
# The jobs in which a 32-bit build could go wrong where a 64-bit one does
# not, one start of the program each: a range given by -s, -l and -d,
# positions past 2 GiB and 4 GiB, -deof onto a 5 GiB file, names of
# double-byte characters and of characters outside the code page, names
# shown in the code pages 932 and 65001, and the rescue of a drive whose
# size Wine does not tell, which sizes its map from what it reads. Where a start is slow, as for a 32-bit build under
# emulation, this suite alone stands in for the rest.

load helpers
load drives

setup_file() {
  [ "$FERRIX_PLATFORM" = windows ] || return 0
  make_private_locales ja_JP hi_IN
}

@test "a range given by -s, -l and -d lands in place" {
  make_pattern data.bin 100
  make_other_pattern out.bin 50
  cp out.bin old.bin
  run_ferrix data.bin out.bin -s 10 -l 20 -d 5
  expect_lines
  expect_status 0
  expect_out old.bin:0:5 data.bin:10:20 old.bin:25
}

@test "a source offset past 4 GiB and a destination offset past 2 GiB" {
  truncate -s 6442450944 big.bin
  put_hex big.bin 4294967395 0102030405060708090a
  truncate -s 3221225472 out.bin
  run_ferrix big.bin out.bin -s 0x100000064 -l 8 -d 2147483650
  expect_lines
  expect_status 0
  expect_size out.bin 3221225472
  expect_hex_at out.bin 2147483649 0002030405060708090000
}

@test "-deof appends at the end of a 5 GiB file" {
  truncate -s 5368709120 out.bin
  put_hex out.bin 5368709118 eeff
  printf 'abc' >in.bin
  run_ferrix in.bin out.bin -deof
  expect_lines
  expect_status 0
  expect_size out.bin 5368709123
  expect_hex_at out.bin 5368709116 0000eeff616263
}

@test "a name of double-byte characters names its file in code page 932" {
  skip_unless_windows "POSIX has no double-byte code page"
  use_locale ja_JP.UTF-8
  # Upper-casing the trail bytes would make データ "ェータ" and パッチ
  # "ケィチ".
  printf 'ABC' >データ.bin
  printf 'xxxxxx' >パッチ.bin
  printf 'keep' >ケィチ.bin
  run_ferrix データ.bin パッチ.bin -d 1
  expect_lines
  expect_status 0
  [ "$(cat パッチ.bin)" = xABCxx ]
  [ "$(cat ケィチ.bin)" = keep ]
  # Shown in the code page, with the C1 control U+0080 as '?'.
  run_ferrix $'x\xc2\x80データ.bin' out.bin
  expect_lines "$(printf '*** ERROR: Cannot open "X?データ.BIN" !' |
    iconv -f UTF-8 -t CP932)"
  expect_status 1
}

@test "a name outside code page 932 names its file as source, destination and map" {
  skip_unless_windows "POSIX hands names over as bytes"
  use_locale ja_JP.UTF-8
  # ñ and é lie outside code page 932, the emoji outside 16 bits.
  local name=$'\xC3\xB1\xC3\xA9\xF0\x9F\x98\x80'
  make_other_pattern "$name.bin" 300
  run_ferrix "$name.bin" "$name.out" -d 1 -map "$name.map"
  expect_lines
  expect_status 0
  cmp <(head -c 1 /dev/zero; cat "$name.bin") "$name.OUT"
  [ "$(tail -n 1 "$name.map")" = '0x00000000  0x0000012C  +' ]
}

@test "a C1 control in a name shows as '?' in the UTF-8 code page" {
  skip_unless_windows "POSIX is tested in control_characters.bats"
  use_locale hi_IN.UTF-8
  # U+009B would begin a control sequence; ü is a letter of the code page.
  run_ferrix $'x\xc2\x9b1;1Hü.bin' out.bin
  expect_lines '*** ERROR: Cannot open "X?1;1Hü.BIN" !'
  expect_status 1
  grep -q '^ferrix: "x?1;1Hü.bin": ' "$BATS_TEST_TMPDIR/stderr"
}

@test "a rescue of a drive reads it to its end, its size told or not" {
  make_pattern whole.bin 65536
  attach whole.bin
  run_ferrix "$device" OUT.BIN -rescue -s 4096 -map map.txt
  expect_lines
  expect_status 0
  expect_pieces OUT.BIN whole.bin:4096
  [ "$(tail -n 1 map.txt)" = '0x00001000  0x0000F000  +' ] || {
    cat map.txt
    return 1
  }
}
