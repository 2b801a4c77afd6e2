#!/usr/bin/env bats
# Names as Windows treats them: matched without regard to case, opened and
# created upper-cased.

load helpers

@test "names in any case open the lower-case files they denote" {
  skip_unless_windows "POSIX takes the destination's name as typed"
  make_pattern data.bin 6
  printf 'xxxxxxxx' >out.bin
  run_ferrix Data.Bin OUT.bin -s 2 -l 3 -d 4
  expect_lines
  expect_status 0
  expect_hex out.bin 7878787802030478
  [ ! -e OUT.BIN ] && [ ! -e DATA.BIN ]
}

@test "a missing destination is created under the upper-cased name" {
  skip_unless_windows "POSIX creates the name as typed"
  make_pattern data.bin 3
  run_ferrix data.bin new.bin -d 2
  expect_lines
  expect_status 0
  [ -e NEW.BIN ] && [ ! -e new.bin ]
  expect_hex NEW.BIN 0000000102
}

@test "a destination that takes no bytes ends with the write error" {
  skip_unless_windows "reaches /dev/full through Wine's drive Z:"
  make_pattern data.bin 5
  run_ferrix data.bin 'Z:\dev\full'
  expect_lines '*** ERROR: Cannot write "Z:\DEV\FULL" !'
  expect_status 1
  run_ferrix data.bin 'z:\dev\full' -d 3
  expect_lines '*** ERROR: Cannot write "Z:\DEV\FULL" !'
  expect_status 1
}

@test "names behind \\\\?\\ and \\\\.\\ open and create files; a wildcard behind them still refuses" {
  skip_unless_windows "the prefixes ask for Windows' own name spaces"
  make_pattern data.bin 5
  local here="Z:${PWD//\//\\}"
  run_ferrix "\\\\?\\$here\\data.bin" "\\\\?\\$here\\out.bin" -s 1
  expect_lines
  expect_status 0
  expect_hex OUT.BIN 01020304
  run_ferrix "\\\\.\\$here\\data.bin" "\\\\.\\$here\\out.bin" -d 4
  expect_lines
  expect_status 0
  expect_hex OUT.BIN 010203040001020304
  run_ferrix "\\\\?\\$here\\d*.bin" other.bin
  expect_lines "*** ERROR: Cannot open \"$(tr a-z A-Z <<<"\\\\?\\$here\\d*.bin")\" !"
  expect_status 1
  [ ! -e OTHER.BIN ]
}

@test "a console shows names in its own characters; files and pipes get the ANSI bytes" {
  skip_unless_windows "only Windows has a console with a code page of its own"
  command -v script >/dev/null || skip "script (util-linux) is not installed"
  # Code page 1252, in which ñ is the byte F1; Wine's console shows the
  # characters written to it in the terminal's UTF-8.
  export LC_ALL=C.UTF-8
  local line='*** ERROR: Cannot open "ñIX.BIN" !'
  script -qfec "$FERRIX_LAUNCHER $FERRIX ñix.bin out.bin" /dev/null \
    </dev/null >terminal || true
  grep -qF "$line" terminal || { od -c terminal; return 1; }
  run_ferrix ñix.bin out.bin
  expect_lines "$(iconv -f UTF-8 -t CP1252 <<<"$line")"
  expect_status 1
  $FERRIX_LAUNCHER "$FERRIX" ñix.bin out.bin | cat >piped || true
  expect_lines_in piped "$(iconv -f UTF-8 -t CP1252 <<<"$line")"
}

@test "standard output's file is refused as destination, handed over by a Unix shell or by cmd" {
  skip_unless_windows "Wine hands a Unix shell's file over without its volume"
  printf 'abcd' >in.bin
  printf 'keep' >log.txt
  status=0
  $FERRIX_LAUNCHER "$FERRIX" in.bin log.txt -l 4 >log.txt || status=$?
  expect_status 1
  expect_lines_in log.txt '*** ERROR: Cannot open/create "LOG.TXT" !'
  printf 'keep' >log.txt
  status=0
  $FERRIX_LAUNCHER "$FERRIX" in.bin log.txt -l 4 >>log.txt || status=$?
  expect_status 1
  [ "$(head -c 4 log.txt)" = keep ]
  tail -c +5 log.txt >appended
  expect_lines_in appended '*** ERROR: Cannot open/create "LOG.TXT" !'
  printf 'keep' >log.txt
  status=0
  $FERRIX_LAUNCHER cmd /c "Z:${FERRIX//\//\\} in.bin log.txt -l 4 > log.txt" \
    </dev/null >cmd.out || status=$?
  expect_status 1
  expect_lines_in log.txt '*** ERROR: Cannot open/create "LOG.TXT" !'
  # Another file is written as ever.
  $FERRIX_LAUNCHER "$FERRIX" in.bin other.bin -l 4 >log.txt
  expect_hex OTHER.BIN 61626364
}
