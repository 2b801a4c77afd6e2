# -mapview: the rescue draws its map as a web page, written whole at each
# save of the map and at the end, that asks to be reloaded while the rescue
# runs and not once it ended; with -map and no source or destination it
# draws any map alone, ours or GNU ddrescue's. A page never replaces the
# source, the destination or the map. The fault shim makes sectors
# unreadable. Neighbours: the map itself in rescue_map.bats; the page in a
# real browser in map_view_browser.bats.

load helpers
load rescue
load map_view

@test "a rescue draws its page at the end with the report's totals, asking no reload" {
  skip_without_fault_shim
  local r=read:in.bin
  run_faulted "$r:@1024-1535:5,$r:@20480-21503:5" in.bin OUT.BIN -map in.map \
    -mapview page.html
  expect_rescue_lines 1024-1535 20480-21503
  page_says page.html '<title>Rescue map of in.bin</title>' \
    'Destination: OUT.BIN' 'Phase: finished' 'Not running' \
    'Rescued 38464 bytes' 'bad 1536 bytes' 'not yet tried 0 bytes' \
    'of 40000 bytes from byte 0' 'Each cell holds 512 bytes'
  ! page_reloads page.html
  page_is_offline page.html
  # Written whole, under its own name: no temporary file stays.
  [ -z "$(find . -name 'page.html?*')" ]
}

@test "-mapview asks for a rescue, with or without a map, and draws the range of -s and -l" {
  run_ferrix in.bin OUT.BIN -mapview page.html -s 10240 -l 5120 -d 10240
  expect_status 0
  expect_lines
  cmp <(tail -c +10241 in.bin | head -c 5120) <(tail -c +10241 OUT.BIN)
  page_says page.html 'Rescued 5120 bytes' 'of 5120 bytes from byte 10240' \
    'Phase: finished'
  [ ! -e in.map ]
}

@test "a page is refused before the copy where it would replace the source, the destination or the map" {
  make_other_pattern keep.bin 100
  cp keep.bin OLD.BIN
  mkdir folder
  check_cases refuse_page <<'CASES'
in.bin|it is the source
OLD.BIN|it is the destination
in.map|it is the rescue map
./in.map|it is the rescue map
folder|a page must be a regular file, or missing
CASES
}

# refuse_page PAGE REASON: a rescue of in.bin into OLD.BIN with the map
# in.map and the page PAGE cannot open the page, for REASON, and leaves
# every file as it was.
refuse_page() {
  printf '# no rescue yet\n' >in.map
  run_ferrix in.bin OLD.BIN -map in.map -mapview "$1"
  expect_status 1
  expect_lines "*** ERROR: Cannot open \"$1\" !"
  grep -qxF "ferrix: \"$1\": $2"$'\r' stderr
  cmp keep.bin OLD.BIN
  make_pattern expected.bin 40000
  cmp expected.bin in.bin
}

@test "a map draws alone, ours or GNU ddrescue's, with no source read" {
  local corpus=$BATS_TEST_DIRNAME/../fuzz/corpus/map_text
  check_cases draw_alone <<'CASES'
manual_example|Phase: copying, pass 1, at byte 1179648|Rescued 1142784 bytes|bad 512 bytes|of 1474560 bytes
old_status_line|Phase: retrying, pass 1|bad 512 bytes|of 131072 bytes
filling_and_empty_blocks|Phase: filling, pass 1|not yet tried 4608 bytes
decimal_octal_crlf|Rescued 1000 bytes|bad 64 bytes|of 2000 bytes
rescued_with_bad_sectors|Rescue map of in.bin|Destination: OUT.BIN|Phase: finished|bad 1536 bytes
CASES
}

# draw_alone MAP TEXT...: the map of that name from the fuzzing corpus
# draws alone into a page that holds each text, with nothing said.
draw_alone() {
  local map=$1.map
  cp "$corpus/$1" "$map"
  shift
  run_ferrix -mapview page.html -map "$map"
  expect_status 0
  expect_lines
  page_says page.html "$@"
  page_is_offline page.html
  ! page_reloads page.html
}

@test "the maps of GNU ddrescue's own manual draw alone" {
  local info=/usr/share/info/ddrescue.info.gz
  [ -r "$info" ] || skip "GNU ddrescue's manual is not installed (gddrescue)"
  # Its examples of mapfiles are the indented blocks that begin with the
  # comment lines of one.
  zcat "$info" | perl -ne '
    if (/^     # (Mapfile|Rescue logfile)/i) { $n++; open $f, ">", "peer$n.map" }
    elsif ($f && !/^     \S/) { close $f; undef $f }
    print $f substr($_, 5) if $f;'
  local map count=0
  for map in peer*.map; do
    [ -e "$map" ] || break
    run_ferrix -mapview "$map.html" -map "$map"
    expect_status 0 || { cat "$map"; return 1; }
    page_says "$map.html" '<svg' 'Phase:'
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || { echo "no map found in $info"; return 1; }
}

@test "a map alone that is missing, not a map or not to be replaced ends the run" {
  echo 'not a map' >bad.map
  printf '0 + 1\n0 10 +\n' >good.map
  check_cases draw_refused <<'CASES'
-mapview page.html -map none.map|Cannot open "none.map"|
-mapview page.html -map bad.map|"bad.map" is not a rescue map|
-mapview good.map -map good.map|Cannot open "good.map"|it is the rescue map
-mapview page.html -map good.map in.bin|Not enough parameters|
-mapview page.html|Not enough parameters|
-mapview|-mapview needs a file name|
CASES
  [ ! -e page.html ]
  printf '0 + 1\n0 10 +\n' | cmp - good.map
}

# draw_refused ARGS ERROR REASON: the run ends with ERROR, and with REASON
# on standard error where one is given.
draw_refused() {
  # shellcheck disable=SC2086 # the arguments are words
  run_ferrix $1
  expect_status 1
  expect_lines "*** ERROR: $2 !"
  if [ -n "$3" ]; then grep -qF ": $3" stderr; fi
}
