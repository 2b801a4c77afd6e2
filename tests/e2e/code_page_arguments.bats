#!/usr/bin/env bats
# Arguments on Windows reach the program in wide characters and its
# messages go out in the ANSI code page: a double-byte character stays whole
# through upper-casing, and a character that the code page lacks is shown as
# '?', never as a look-alike quote, sign or letter, while the name still
# names its own file (wide_names.bats); the UTF-8 code page lacks none. The
# suite's arguments are UTF-8, which Wine turns into the wide command line.

load helpers

setup_file() {
  [ "$FERRIX_PLATFORM" = windows ] || return 0
  # Private locales, which pick Wine's code page: 932 under Japanese, the
  # UTF-8 code page under Hindi, which has no code page of its own.
  make_private_locales ja_JP hi_IN
  SPAWN=$(build_windows_helper windows_spawn)
  export SPAWN
}

# check_932_refused ARGS LINE: the run fails with LINE, given in UTF-8 and
# printed in code page 932.
check_932_refused() {
  local args
  read -ra args <<<"$1"
  run_ferrix "${args[@]}"
  expect_lines "$(printf '%s' "$2" | iconv -f UTF-8 -t CP932)"
  expect_status 1
}

# check_names_refused SOURCE DEST LINE: the run with these two names fails
# with LINE and changes nothing.
check_names_refused() {
  run_refused "$3" "$1" "$2"
}

@test "double-byte names and values keep their trail bytes in code page 932" {
  skip_unless_windows "POSIX has no double-byte code page"
  use_locale ja_JP.UTF-8
  # Upper-casing the trail bytes f, p and b would make データ "ェータ" and
  # パッチ "ケィチ".
  printf 'ABC' >データ.bin
  printf 'xxxxxx' >パッチ.bin
  printf 'keep' >ケィチ.bin
  run_ferrix データ.bin パッチ.bin -d 1
  expect_lines
  expect_status 0
  [ "$(cat パッチ.bin)" = xABCxx ]
  run_ferrix データ.bin パッチ2.bin -l 2
  expect_lines
  expect_status 0
  [ "$(cat パッチ2.BIN)" = AB ]
  [ ! -e ケィチ2.BIN ]
  [ "$(cat ケィチ.bin)" = keep ]
  # Names as the argument walk stores them, values as the options take them.
  check_cases check_932_refused <<'CASES'
パッチ3.bin out|*** ERROR: Cannot open "パッチ3.BIN" !
データ.bin ケィチ.bin -s データ|*** ERROR: データ is not a numeric value !
データ.bin ケィチ.bin -lパッチ|*** ERROR: パッチ is not a numeric value !
CASES
  [ "$(cat ケィチ.bin)" = keep ]
  # The system's reason on standard error is in the code page too, whole
  # double-byte characters.
  run_ferrix パッチ3.bin out
  iconv -f CP932 -t UTF-8 "$BATS_TEST_TMPDIR/stderr" >"$BATS_TEST_TMPDIR/note"
  grep -q '^ferrix: "パッチ3.bin": .' "$BATS_TEST_TMPDIR/note"
}

@test "characters outside the code page never become quotes, signs or other names" {
  skip_unless_windows "POSIX hands arguments over as they are"
  # Code page 1252, which has ó and ñ but neither ł, ź nor any fullwidth form.
  export LC_ALL=C.UTF-8
  enter_work_directory
  printf 'SRC' >src
  printf 'other' >other
  printf 'lodz' >lódz.bin
  # Names, not arguments split at blanks: each case is SOURCE|DEST|LINE.
  check_cases check_names_refused \
    'src＂ other ＂x|out|*** ERROR: Cannot open "SRC? OTHER ?X" !' \
    '／s|src|*** ERROR: Cannot open "?S" !' \
    '－l|src|*** ERROR: Cannot open "?L" !' \
    'łódź.bin|out|*** ERROR: Cannot open "?'$'\xF3''D?.BIN" !'
  # What the code page holds is taken as it is.
  printf 'N' >ñame.bin
  run_ferrix ñame.bin out
  expect_lines
  expect_status 0
  [ "$(cat OUT)" = N ]
}

@test "under the UTF-8 code page every character arrives as typed" {
  skip_unless_windows "POSIX hands arguments over as they are"
  use_locale hi_IN.UTF-8
  printf 'SRC' >src
  printf 'other' >other
  printf 'real' >łódź.bin
  printf 'fake' >lódz.bin
  run_ferrix łódź.bin out
  expect_lines
  expect_status 0
  [ "$(cat OUT)" = real ]
  run_ferrix 'src＂ other ＂x' out
  expect_lines '*** ERROR: Cannot open "SRC＂ OTHER ＂X" !'
  expect_status 1
  [ "$(cat other)" = other ]
}

# check_spawned_name NAME LINE: the run with the source NAME, given to the
# program in wide characters with "\uXXXX" for a UTF-16 unit, prints LINE.
check_spawned_name() {
  FERRIX_LAUNCHER="$FERRIX_LAUNCHER $SPAWN" run_ferrix "$1" out
  if [ -z "$2" ]; then
    expect_lines
    expect_status 0
  else
    expect_lines "$2"
    expect_status 1
  fi
}

@test "under the UTF-8 code page half a surrogate pair becomes '?', never another file's name" {
  skip_unless_windows "POSIX hands arguments over as they are"
  [ -f "$SPAWN" ] || skip "no mingw-w64 compiler for the program that starts it"
  use_locale hi_IN.UTF-8
  # The replacement character U+FFFD would name this file.
  printf 'DECOY' >$'a\xEF\xBF\xBD.bin'
  printf 'real' >$'b\xF0\x9F\x98\x80.bin'
  check_cases check_spawned_name <<'CASES'
a\ud800.bin|*** ERROR: Cannot open "A?.BIN" !
a\udc00.bin|*** ERROR: Cannot open "A?.BIN" !
a\udc00\ud800.bin|*** ERROR: Cannot open "A??.BIN" !
# A whole pair is one character, the name of a file.
b\ud83d\ude00.bin|
CASES
  [ "$(cat OUT)" = real ]
}
