# A map that holds a run's work is gone on with only into the same
# destination at the same place: the map's heading names the destination,
# its file on the machine that wrote the map, and where source byte N
# lands. A run that does not match ends before anything is written; -deof
# takes the place from the map. Maps without the heading, as GNU ddrescue
# writes them, are taken as they are.
# Neighbours: the map's contents in rescue_map.bats, its name in
# rescue_map_names.bats.

load helpers
load rescue

# An image "ap" that begins with 18 bytes of its own, and a first run that
# appends in.bin to it with one sector unreadable, keeping the map apm. A
# later run reads that sector again in its retry pass.
fixture() {
  skip_without_fault_shim
  enter_work_directory
  make_pattern in.bin 40000
  printf 'eighteen bytes ..\n' >ap
  run_faulted read:in.bin:@1024-1535:5 in.bin ap -deof -retries 1 -map apm
  expect_rescue_lines 1024-1535
  grep -qx '# Destination: ap, byte 18 for source byte 0' apm
}

@test "the same command with -deof goes on with the image where the map says" {
  run_ferrix in.bin ap -deof -retries 1 -map apm
  expect_status 0
  expect_lines
  { printf 'eighteen bytes ..\n'; cat in.bin; } | cmp - ap
  # Once more: nothing left to read, and still nothing appended.
  run_ferrix in.bin ap -deof -retries 1 -map apm
  expect_status 0
  { printf 'eighteen bytes ..\n'; cat in.bin; } | cmp - ap
}

# check_resume ARGS LINE: the run ends with LINE and changes nothing.
check_resume() {
  check_unchanged "$@"
}

@test "a map of another destination or another place is refused before anything is written" {
  cp ap other
  cp ap ap.copy
  local other_file='*** ERROR: Map "apm" is of another destination than'
  local moved='*** ERROR: Map "apm" puts source byte 0 at byte 18 of'
  check_cases check_resume <<CASES
in.bin other -map apm|$other_file "OTHER" !
in.bin missing -map apm|$other_file "MISSING" !
in.bin ap -map apm|$moved "AP" !
in.bin ap -d 17 -map apm|$moved "AP" !
in.bin ap -s 100 -d 100 -map apm|$moved "AP" !
CASES
  # The same name on another file: a copy put in the image's place.
  mv ap.copy ap
  run_refused "$other_file \"AP\" !" in.bin ap -deof -map apm
}

@test "a part of the source goes on at the place the map gives for it" {
  # Source byte 100 lands at byte 118.
  run_ferrix in.bin ap -s 100 -d 118 -retries 1 -map apm
  expect_status 0
  expect_lines
  { printf 'eighteen bytes ..\n'; cat in.bin; } | cmp - ap
}

@test "a map written on another machine is checked by the destination's name" {
  sed -i 's/^\(# Destination file: .* on \).*/\1another machine/' apm
  grep -q '^# Destination file: .* on another machine$' apm
  cp ap other
  run_refused '*** ERROR: Map "apm" is of another destination than "OTHER" !' \
    in.bin other -deof -map apm
  # The same name on another file is all that can be told there.
  cp ap ap.copy
  mv ap.copy ap
  run_ferrix in.bin ap -deof -retries 1 -map apm
  expect_status 0
  { printf 'eighteen bytes ..\n'; cat in.bin; } | cmp - ap
}

@test "a map without the heading, and one of bytes not read yet, is taken as it is" {
  # GNU ddrescue's maps name no destination.
  sed '/^# /d' apm >peer.map
  cp ap other
  run_ferrix in.bin other -d 18 -retries 1 -map peer.map
  expect_status 0
  { printf 'eighteen bytes ..\n'; cat in.bin; } | cmp - other
  # Nothing read yet: any destination, any place.
  printf '0 ? 1\n0 0x9C40 ?\n' | cat <(sed -n '1,4p' apm) - >fresh.map
  run_ferrix in.bin fresh.bin -map fresh.map
  expect_status 0
  cmp in.bin "$(find . -maxdepth 1 -iname fresh.bin)"
}

# Once the image is emptied, cut short or put back by a copy that is short
# of the map's last rescued byte, the map's bytes are not all there: the map
# is refused as of another destination, with why on standard error.
@test "a map whose rescued bytes the destination no longer holds is refused, saying why" {
  skip_unless_posix "under Wine the file written again between the runs no longer matches the map's record of it"
  local refused='*** ERROR: Map "apm" is of another destination than "AP" !'
  local why='ferrix: "ap": it holds 0 bytes, but the map holds bytes up to byte 40017 of it as rescued'
  cp ap ap.saved
  : >ap
  run_refused "$refused" in.bin ap -deof -retries 1 -map apm
  expect_lines_in "$BATS_TEST_TMPDIR/stderr" "$why"
  run_refused "$refused" in.bin ap -d 18 -retries 1 -map apm
  truncate -s 40017 ap
  run_refused "$refused" in.bin ap -deof -retries 1 -map apm
  grep -qF '"ap": it holds 40017 bytes' "$BATS_TEST_TMPDIR/stderr"
  # Its bytes put back into it, it is gone on with.
  cat ap.saved >ap
  run_ferrix in.bin ap -deof -retries 1 -map apm
  expect_status 0
  { printf 'eighteen bytes ..\n'; cat in.bin; } | cmp - ap
  # Made anew in its place.
  rm ap
  head -c 20000 ap.saved >ap
  run_refused "$refused" in.bin ap -deof -map apm
}

# A run killed before its first periodic save leaves the map as the run
# wrote it before its first byte: nothing done, but the place of the image
# named, which the next -deof takes rather than the image's new end.
@test "-deof goes on at the map's place after a run killed before its first save" {
  skip_unless_posix "the run is killed with a signal"
  printf 'head' >img
  start_held read:in.bin:@1024-1535:5,read:in.bin:@30000-30000:hold \
    in.bin img -deof -map imgm
  kill -KILL "$held_pid"
  finish_held
  [ "$(stat -c %s img)" -gt 4 ]
  grep -qx '# Destination: img, byte 4 for source byte 0' imgm
  run_ferrix in.bin img -deof -map imgm
  expect_status 0
  expect_lines
  { printf 'head'; cat in.bin; } | cmp - img
}
