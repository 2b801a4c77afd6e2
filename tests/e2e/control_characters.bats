#!/usr/bin/env bats
# A name or value in a message never carries a control byte: each byte below
# 0x20, and 0x7F, is shown as '?', so that no name can steer the terminal or
# split a message into two lines. On POSIX the C1 controls too, 0x80 to 0x9F
# alone and U+0080 to U+009F in UTF-8, which an 8-bit or UTF-8 terminal may
# obey; other UTF-8 and single bytes from 0xA0 up pass. On Windows the bytes
# from 0x80 up are the code page's letters and lead bytes and pass (see
# code_page_arguments.bats), but for the C1 controls, which each code page
# holds some of: U+0081 and U+009D in 1252, U+0080 in 932, all of them in
# the UTF-8 code page. The file itself is opened under its real name.

load helpers

setup_file() {
  [ "$FERRIX_PLATFORM" = windows ] || return 0
  # Private locales, which pick Wine's code page: 932 under Japanese, the
  # UTF-8 code page under Hindi; C.UTF-8 gives 1252.
  make_private_locales ja_JP hi_IN
}

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern in.bin 4
}

# check_shown PLATFORMS ARGS LINE: ARGS are split at blanks and each goes
# through printf %b, so \t, \e, \x7f and the like stand for their bytes;
# LINE is the one line expected, exit code 1. On Windows bytes 1 to 32
# separate arguments, so only the cases marked "both" run there.
check_shown() {
  [ "$1" = both ] || [ "$FERRIX_PLATFORM" = posix ] || return 0
  local argv=() word
  for word in $2; do argv+=("$(printf '%b' "$word")"); done
  run_ferrix "${argv[@]}"
  expect_lines "$(printf '%b' "$3")"
  expect_status 1
}

@test "control bytes in names and values are shown as '?'" {
  check_cases check_shown <<'CASES'
both|a\x7fb.bin out.bin|*** ERROR: Cannot open "A?B.BIN" !
both|in.bin -s 1\x7f|*** ERROR: 1? is not a numeric value !
both|in.bin out.bin -q\x7f|*** ERROR: -q? is not a valid option !
posix|\e[2J\e]0;pwned\a.bin out.bin|*** ERROR: Cannot open "?[2J?]0;PWNED?.BIN" !
posix|in.bin new\r\n***\x20ERROR:\x20x/out.bin|*** ERROR: Cannot open/create "NEW??*** ERROR: X/OUT.BIN" !
posix|\x01\x1f\x20.bin out.bin|*** ERROR: Cannot open "?? .BIN" !
posix|in.bin out.bin -l \t7|*** ERROR: ?7 is not a numeric value !
posix|in.bin out.bin -d\b\b9|*** ERROR: ??9 is not a numeric value !
posix|in.bin out.bin -\e[31mx|*** ERROR: -?[31mx is not a valid option !
posix|in.bin out.bin -s \x20\t-5|*** ERROR:  ?-5 is not a numeric value !
posix|\xc3\xa4\xe2\x82\xac\x9b.bin out.bin|*** ERROR: Cannot open "\xc3\xa4\xe2\x82\xac?.BIN" !
posix|x\x9b1;1H***\x20OK:\x20DONE out.bin|*** ERROR: Cannot open "X?1;1H*** OK: DONE" !
posix|x\xc2\x9b1;1H***\x20OK.bin out.bin|*** ERROR: Cannot open "X?1;1H*** OK.BIN" !
posix|in.bin out.bin -l 5\xc2\x85|*** ERROR: 5? is not a numeric value !
posix|\xe2\x80\x9cq\xe2\x80\x9d\xd6\xa0.bin out.bin|*** ERROR: Cannot open "\xe2\x80\x9cQ\xe2\x80\x9d\xd6\xa0.BIN" !
CASES
}

@test "a name with control bytes still opens and creates the file it names" {
  skip_unless_posix "bytes 1 to 32 separate arguments on Windows"
  local source=$'src\e[1m\t.bin' dest=$'dst\r\x7f.bin'
  make_pattern "$source" 6
  run_ferrix "$source" "$dest" -s 2
  expect_lines
  expect_status 0
  expect_hex "$dest" 02030405
  # The directory is what the name leads to; a file "dir?" would be created.
  mkdir $'dir\n'
  run_ferrix "$source" $'dir\n'
  expect_lines '*** ERROR: Cannot open/create "DIR?" !'
  expect_status 1
  [ ! -e 'dir?' ] && [ ! -e 'DIR?' ]
}

# check_c1_shown LOCALE CHARSET NAME SHOWN: under LOCALE, the run with the
# missing source NAME, given in UTF-8 through printf %b, shows it as SHOWN,
# in UTF-8 here and in CHARSET on standard output, and on standard error as
# typed: SHOWN with its letters A to Z in lower case, as NAME has them.
check_c1_shown() {
  local launcher=$FERRIX_LAUNCHER
  [ "$1" = C.UTF-8 ] && FERRIX_LAUNCHER="env LC_ALL=C.UTF-8 $launcher"
  [ "$1" = C.UTF-8 ] || use_locale "$1"
  run_ferrix "$(printf '%b' "$3")" out.bin
  FERRIX_LAUNCHER=$launcher
  local shown
  shown=$(printf '%s' "$4" | iconv -f UTF-8 -t "$2")
  expect_lines "*** ERROR: Cannot open \"$shown\" !"
  expect_status 1
  local typed
  typed=$(printf '%s' "$4" | tr A-Z a-z | iconv -f UTF-8 -t "$2")
  local note="ferrix: \"$typed\": "
  printf '%s' "$note" >"$BATS_TEST_TMPDIR/note"
  cmp -n "$(wc -c <"$BATS_TEST_TMPDIR/note")" "$BATS_TEST_TMPDIR/note" \
    "$BATS_TEST_TMPDIR/stderr" || { od -c "$BATS_TEST_TMPDIR/stderr"; return 1; }
}

@test "C1 controls are shown as '?' under every code page on Windows" {
  skip_unless_windows "POSIX shows bytes, not the characters of a code page"
  check_cases check_c1_shown <<'CASES'
C.UTF-8|CP1252|x\xc2\x81\xc2\x9d\xc3\xb1.bin|X??ñ.BIN
hi_IN.UTF-8|UTF-8|x\xc2\x9b1;1h\xc2\x85ü.bin|X?1;1H?ü.BIN
ja_JP.UTF-8|CP932|x\xc2\x80データ.bin|X?データ.BIN
CASES
  # Shown as '?', the name still opens the file it names.
  use_locale hi_IN.UTF-8
  printf 'C1' >$'y\xc2\x9b.bin'
  run_ferrix $'y\xc2\x9b.bin' out.bin
  expect_lines
  expect_status 0
  [ "$(cat OUT.BIN)" = C1 ]
}
