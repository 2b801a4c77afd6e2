#!/usr/bin/env bats
# Names on Windows are the system's wide characters: a name of any script
# opens, is created and serves as the map whatever the ANSI code page, and
# only the messages are in the code page, with '?' for what it lacks; the
# file system finds a name typed in the other case of any letter.
# Paths of any length open behind \\?\, and a plain one longer than the
# system's 260 characters is given that form. Wine starts slowly, so each
# code page's runs go through one start of windows_runs.

load helpers

setup_file() {
  [ "$FERRIX_PLATFORM" = windows ] || return 0
  # Private locales, which pick Wine's code page: 932 under Japanese, the
  # UTF-8 code page under Hindi, which has no code page of its own.
  make_private_locales ja_JP hi_IN
  RUNS=$(build_windows_helper windows_runs)
  export RUNS
}

setup() {
  skip_unless_windows "POSIX hands names over as bytes"
  [ -f "${RUNS-}" ] || skip "no mingw-w64 compiler for the program that starts the runs"
  enter_work_directory
  PROGRAM="Z:${FERRIX//\//\\}"
  : >runs.list
}

# add_run TAG ARGS...: one run of the program for run_all, each argument
# between double quotes.
add_run() {
  local tag=$1 line="\"$PROGRAM\"" argument
  shift
  for argument in "$@"; do line+=" \"$argument\""; done
  printf '%s\t%s\n' "$tag" "$line" >>runs.list
}

# run_all: runs what add_run listed, in one start.
run_all() {
  $FERRIX_LAUNCHER "$RUNS" runs.list
}

# expect_run TAG STATUS [LINE]: the run TAG ended with STATUS and printed
# LINE, or nothing; the line is given in UTF-8 and expected in the code
# page $CODE_PAGE, each UTF-16 unit that it lacks as '?'.
expect_run() {
  status=$(tr -d '\r\n' <"$1.code")
  echo "run $1"
  expect_status "$2"
  if [ -z "${3-}" ]; then
    expect_lines_in "$1.out"
  else
    expect_lines_in "$1.out" "$(in_code_page "$3" "$CODE_PAGE")"
  fi
}

in_code_page() {
  python3 -c '
import sys
for c in sys.argv[1]:
    try:
        sys.stdout.buffer.write(c.encode(sys.argv[2]))
    except UnicodeError:
        sys.stdout.buffer.write(b"?" * (2 if ord(c) > 0xFFFF else 1))' "$1" "$2"
}

# Greek, Cyrillic, CJK, e with a combining acute accent, and an emoji,
# which takes two UTF-16 units.
NAMES=(ωμέγα жук データ$'\xE4\xB8\xAD' e$'\xCC\x81'te $'\xF0\x9F\x98\x80')

# check_names CODE_PAGE: each name serves as source, destination and map
# in one run and is used as itself, and a message shows it in the code
# page.
check_names() {
  CODE_PAGE=$1
  local i name upper
  for i in "${!NAMES[@]}"; do
    name=${NAMES[i]}
    make_other_pattern "$name.bin" $((100 + i))
    add_run "names$i" "$name.bin" "$name.out" -d 2 -map "$name.map"
    add_run "missing$i" "$name.missing" out.bin
  done
  # The file system matches the other case of any letter, as Windows does.
  add_run other_case ΩΜΈΓΑ.bin case.bin
  run_all
  for i in "${!NAMES[@]}"; do
    name=${NAMES[i]}
    # Only a to z are upper-cased; the map's name is taken as typed.
    upper=$(tr a-z A-Z <<<"$name")
    expect_run "names$i" 0
    cmp <(head -c 2 /dev/zero; cat "$name.bin") "$upper.OUT"
    grep -q "^0x00000000  0x$(printf '%08X' $((100 + i)))  +" "$name.map"
    expect_run "missing$i" 1 "*** ERROR: Cannot open \"$upper.MISSING\" !"
  done
  expect_run other_case 0
  cmp ωμέγα.bin CASE.BIN
  # A name that the message shows with '?' still named no other file.
  [ ! -e OUT.BIN ]
  [ -z "$(find . -name '*\?*')" ]
}

@test "names of any script under code page 1252" {
  export LC_ALL=C.UTF-8
  check_names cp1252
}

@test "names of any script under the UTF-8 code page" {
  use_locale hi_IN.UTF-8
  check_names utf-8
}

@test "names of any script under code page 932" {
  use_locale ja_JP.UTF-8
  check_names cp932
}

# long_directory TOTAL: makes folders below the work directory such that a
# name of six characters in them has a \\?\ path of TOTAL characters, and
# prints their path relative to it, with backslashes.
long_directory() {
  local here="\\\\?\\Z:${PWD//\//\\}" dir="" part
  local left=$(($1 - ${#here} - 1 - 6))
  while [ "$left" -gt 0 ]; do
    # Each folder with its backslash; none longer than a name may be.
    part=$((left > 201 ? 200 : left - 1))
    [ "$part" -ge 1 ] || part=1
    dir+=$(printf "d%.0s" $(seq "$part"))\\
    left=$((left - part - 1))
  done
  mkdir -p "${dir//\\//}"
  printf '%s' "${dir%\\}"
}

@test "paths of 300 and 1000 characters open for the source, the destination and the map" {
  export LC_ALL=C.UTF-8
  CODE_PAGE=cp1252
  make_pattern in.bin 300
  local here="\\\\?\\Z:${PWD//\//\\}" total dir full
  for total in 300 1000; do
    dir=$(long_directory "$total")
    full="$here\\$dir"
    [ "${#full}" -eq $((total - 7)) ]
    cp in.bin "${dir//\\//}/in.bin"
    mkdir "${dir//\\//}/no.map"
    add_run "prefixed$total" "$full\\in.bin" "$full\\ou.bin" -map "$full\\rm.map"
    # Without \\?\: the full path of the source, the destination and the
    # map relative to the work directory, all past 260 characters.
    add_run "plain$total" "Z:${PWD//\//\\}\\$dir\\in.bin" "$dir\\o2.bin" \
      -map "$dir\\r2.map"
    # A folder is no map, at any length.
    add_run "folder$total" in.bin out.bin -map "$full\\no.map"
  done
  run_all
  for total in 300 1000; do
    dir=$(long_directory "$total")
    dir=${dir//\\//}
    expect_run "prefixed$total" 0
    cmp in.bin "$dir/OU.BIN"
    grep -q '^0x00000000  0x0000012C  +' "$dir/rm.map"
    expect_run "plain$total" 0
    cmp in.bin "$dir/O2.BIN"
    grep -q '^0x00000000  0x0000012C  +' "$dir/r2.map"
    expect_run "folder$total" 1 \
      "*** ERROR: Cannot open \"$here\\${dir//\//\\}\\no.map\" !"
  done
  # The map's new contents went through a name of their own beside it,
  # which is gone.
  [ -z "$(find . -name '*.map.*')" ]
}
