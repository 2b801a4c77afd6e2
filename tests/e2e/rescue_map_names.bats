# The name that -map gives must be a regular file or missing. One that is
# the source, a device, a FIFO, a socket or a directory is refused before
# anything is opened for writing, and nothing waits on it or reads it. The
# map's new file, written beside it on every save, never takes the place
# of a file that was there, whatever its name.
# Neighbours: the map's contents in rescue_map.bats.

load helpers

fixture() {
  enter_work_directory
  make_pattern in.bin 40000
}

# check_map_name MAP LINE: the rescue of in.bin into OUT.BIN with -map MAP
# ends with LINE and changes nothing; a run that waited on MAP would be
# ended by the timeout and fail.
check_map_name() {
  run_refused "$2" in.bin OUT.BIN -map "$1"
}

@test "a map that is the source, a device, a FIFO, a socket or a directory is refused unopened" {
  local launcher=${FERRIX_LAUNCHER:-}
  [ "$FERRIX_PLATFORM" = posix ] && launcher="timeout 20 $launcher"
  FERRIX_LAUNCHER=$launcher check_cases check_map_name <<'CASES'
in.bin|*** ERROR: Cannot open "in.bin" !
.|*** ERROR: Cannot open "." !
CASES
  if [ "$FERRIX_PLATFORM" = windows ]; then
    check_cases check_map_name <<'CASES'
NUL|*** ERROR: Cannot open "NUL" !
CON|*** ERROR: Cannot open "CON" !
\\.\pipe\none|*** ERROR: Cannot open "\\.\pipe\none" !
CASES
  fi
  skip_unless_posix "devices, FIFOs and sockets by name are POSIX's"
  mknod nulldev c 1 3 || skip "device nodes can be made by root only"
  mkfifo fifo
  perl -MIO::Socket::UNIX -e \
    'IO::Socket::UNIX->new(Type => SOCK_STREAM(), Local => "sock", Listen => 1) or die'
  ln in.bin hard.link
  ln -s in.bin soft.link
  FERRIX_LAUNCHER=$launcher check_cases check_map_name <<'CASES'
nulldev|*** ERROR: Cannot open "nulldev" !
/dev/null|*** ERROR: Cannot open "/dev/null" !
/dev/zero|*** ERROR: Cannot open "/dev/zero" !
fifo|*** ERROR: Cannot open "fifo" !
sock|*** ERROR: Cannot open "sock" !
hard.link|*** ERROR: Cannot open "hard.link" !
soft.link|*** ERROR: Cannot open "soft.link" !
CASES
  [ -c /dev/null ] && [ -c nulldev ] && [ -p fifo ] && [ -S sock ]
}

@test "a source of comment lines named as its own map stays as it is" {
  printf '# notes\n# more notes\n' >notes.txt
  run_refused '*** ERROR: Cannot open "notes.txt" !' notes.txt out.bin \
    -map notes.txt -l 5
}

# The one entry of the work directory whose name is $1 ignoring case: a
# Windows build creates its files upper-cased.
entry_named() {
  find . -maxdepth 1 -iname "$1" | head -n 1
}

@test "the map's new file replaces no file or link, also one named as the destination" {
  # A file and a hard link to it where an older version put its new file.
  printf keep >in.map.new
  ln in.map.new planted.link
  run_ferrix in.bin OUT.BIN -map in.map
  expect_status 0
  expect_lines
  [ "$(cat in.map.new)" = keep ] && [ "$(cat planted.link)" = keep ]
  grep -q '^0x00000000  0x00009C40  +$' in.map

  # A destination with the name that the map's new file once had.
  run_ferrix in.bin image.new -map image
  expect_status 0
  expect_lines
  cmp in.bin "$(entry_named image.new)"
  grep -q '^0x00000000  0x00009C40  +$' "$(entry_named image)"
  # Nothing else is left beside the maps.
  [ "$(find . -iname 'in.map*' -o -iname 'image*' | LC_ALL=C sort | tr '\n' ' ')" = \
    "$(printf '%s\n' ./in.map ./in.map.new "./$(basename "$(entry_named image)")" \
      "./$(basename "$(entry_named image.new)")" | LC_ALL=C sort | tr '\n' ' ')" ]
}
