# -map: the rescue keeps the state of every byte of the source in a map
# file, in the mapfile format that data-recovery tools share, and a later
# run reads only what the map holds as neither done nor bad, the bad sectors
# only with -retries. -map and -retries ask
# for a rescue by themselves. The fault shim makes sectors unreadable.
# Neighbours: the rescue itself in rescue.bats; stopping one in
# rescue_interrupt.bats; a failing medium in rescue_medium.bats.

load helpers
load rescue

# expect_map FILE STATUS BLOCK...: FILE holds the map of in.bin rescued
# into OUT.BIN at the same offsets: the heading, the status line STATUS and
# one line per block, each "POSITION SIZE STATE", numbers in hexadecimal.
# The heading names OUT.BIN's file by the numbers of its file system.
expect_map() {
  local file=$1 status=$2 block
  shift 2
  {
    printf '%s\n' '# Rescue map of ferrix' '# Source: in.bin' \
      '# Destination: OUT.BIN, byte 0 for source byte 0'
    sed -n 4p "$file" | grep -x '# Destination file: .* on .*'
    echo '# current_pos  current_status  current_pass'
    read -r position phase pass <<<"$status"
    printf '0x%08X     %s               %s\n' "$position" "$phase" "$pass"
    echo '#      pos        size  status'
    for block in "$@"; do
      read -r position size state <<<"$block"
      printf '0x%08X  0x%08X  %s\n' "$position" "$size" "$state"
    done
  } >expected.map
  diff expected.map "$file"
}

@test "a rescue of a sound source writes a map of it done, and takes the map again" {
  # Upper case: Windows creates a missing destination under that name.
  local run
  for run in first again; do
    run_ferrix in.bin OUT.BIN -map in.map
    expect_status 0 && expect_lines || { echo "$run run"; return 1; }
    cmp in.bin OUT.BIN
    map_body in.map >got.map
    printf '%s\n' '0x00009C40     +               1' \
      '#      pos        size  status' '0x00000000  0x00009C40  +' |
      diff - got.map || { echo "$run run"; return 1; }
  done
  # The map's temporary file is gone.
  [ -z "$(find . -name 'in.map?*')" ]
}

@test "the map's temporary file never follows a link or replaces a file put in its way" {
  skip_unless_posix "another user's links in a shared directory are POSIX's"
  printf 'keep' >victim
  ln -s victim in.map.new
  run_ferrix in.bin OUT.BIN -map in.map
  expect_status 0
  expect_lines
  cmp in.bin OUT.BIN
  [ "$(cat victim)" = keep ]
  [ "$(readlink in.map.new)" = victim ]
  grep -q '^0x00000000  0x00009C40  +$' in.map
}

@test "a rescue writes its map, and the next run reads only what it does not hold as done or bad" {
  skip_without_fault_shim
  local r=read:in.bin start
  # A map that does not exist yet, or holds no block yet, begins a rescue.
  for start in missing empty comments; do
    rm -f OUT.BIN in.map
    case $start in
      empty) : >in.map ;;
      comments) echo '# to be written' >in.map ;;
    esac
    run_faulted "$r:@1024-1535:5,$r:@20480-21503:5" in.bin OUT.BIN -map in.map
    expect_rescue_lines 1024-1535 20480-21503
    expect_out_merge none 0 0 0 1024-1535 20480-21503
    expect_map in.map "40000 + 1" "0 1024 +" "1024 512 -" "1536 18944 +" \
      "20480 1024 -" "21504 18496 +"
  done
  # The bad sectors have healed, while every byte read before now fails:
  # reading any of them again would show as an unreadable range. The same
  # command reads nothing; with -retries the bad sectors once more.
  local healed="$r:@0-1023:5,$r:@1536-20479:5,$r:@21504-39999:5"
  run_faulted "$healed" in.bin OUT.BIN -map in.map
  expect_rescue_lines 1024-1535 20480-21503
  expect_out_merge none 0 0 0 1024-1535 20480-21503
  run_faulted "$healed" in.bin OUT.BIN -map in.map -retries 1
  expect_rescue_lines
  cmp in.bin OUT.BIN
  expect_map in.map "40000 + 1" "0 40000 +"
}

@test "a map covers the whole source, and a part rescued is kept when the rest is" {
  skip_without_fault_shim
  local r=read:in.bin
  cp long.bin OUT.BIN
  run_faulted "$r:@12000-12000:5" in.bin OUT.BIN -s 10240 -l 5120 -d 10240 \
    -map in.map
  expect_rescue_lines 11776-12287
  # The status line's position is where the part ends.
  map_body in.map | sed -n 1p | grep -qx '0x00003C00     +               1'
  map_body in.map | sed -n '3,$p' >blocks
  printf '%s\n' '0x00000000  0x00002800  ?' '0x00002800  0x00000600  +' \
    '0x00002E00  0x00000200  -' '0x00003000  0x00000C00  +' \
    '0x00003C00  0x00006040  ?' | diff - blocks
  # The rest, with the part's sector healed and its other bytes failing;
  # the retry pass reads the sector again.
  run_faulted "$r:@10240-11775:5,$r:@12288-15359:5" in.bin OUT.BIN \
    -map in.map -d 0 -retries 1
  expect_rescue_lines
  expect_out_merge long.bin 0 0 0
}

# check_refused_map MAP-LINES LINE: with in.map holding the lines, each
# "\n" a line end, the run ends with LINE and changes nothing.
check_refused_map() {
  printf "$1\n" >in.map
  run_refused "$2" in.bin OUT.BIN -map in.map
}

@test "a map that is not one, or not of this source, ends the run before anything is written" {
  enter_work_directory
  make_pattern in.bin 40000
  local no_map='*** ERROR: "in.map" is not a rescue map !'
  local other='*** ERROR: Map "in.map" does not fit the size of "IN.BIN" !'
  check_cases check_refused_map <<CASES
ferrix in.bin OUT.BIN|$no_map
0 + 1\n0 0x9C3F +|$other
0 + 1\n0 0x9C41 +|$other
0 + 1\n0 0x9C3F +\n0x9C3F 2 ?|$other
0 ? 1|$other
0 + 1\n0 100 +\n200 39800 ?|$no_map
0 + 1\n0 100 +\n50 39950 ?|$no_map
0 + 1\n0 40000 x|$no_map
0 + 1\n0 40000|$no_map
0 + 1\n0 -40000 +|$no_map
0 Q 1\n0 40000 +|$no_map
CASES
  check_cases check_unchanged <<'CASES'
in.bin OUT.BIN -map nowhere/in.map|*** ERROR: Cannot write "nowhere/in.map" !
in.bin OUT.BIN -map .|*** ERROR: Cannot open "." !
CASES
}

@test "GNU ddrescue reads the map, and the rescue reads GNU ddrescue's" {
  skip_without_fault_shim
  command -v ddrescue >/dev/null || skip "GNU ddrescue (gddrescue) is not installed"
  run_faulted read:in.bin:@1024-2047:5 in.bin OUT.BIN -map in.map
  expect_status 1
  # ddrescuelog lists the numbers of the map's bad 512-byte sectors.
  [ "$(ddrescuelog -b 512 -l- in.map | tr '\n' ' ')" = "2 3 " ]

  # ddrescue's own map of a first part, whole sectors; the rescue reads
  # only the rest.
  rm -f OUT.BIN
  ddrescue -s 20480 in.bin OUT.BIN dd.map >/dev/null 2>&1
  run_faulted read:in.bin:@0-20479:5 in.bin OUT.BIN -map dd.map
  expect_rescue_lines
  cmp in.bin OUT.BIN
  # ddrescuelog finds the rescue finished in the map as written back.
  ddrescuelog -D dd.map
}

@test "a map that is the destination itself is refused as the destination" {
  # The map is replaced by a new file as the rescue goes, which would take
  # the rescued bytes away with the old one. Each case: the destination and
  # the map as named, and whether an empty file stands there before.
  local dest map empty
  ln -s . here
  while read -r dest map empty; do
    rm -f OUT.BIN
    [ "$empty" = empty ] && : >OUT.BIN
    run_ferrix in.bin "$dest" -map "$map"
    expect_status 1 || { echo "$dest $map $empty"; return 1; }
    expect_lines "*** ERROR: Cannot open/create \"$(tr a-z A-Z <<<"$dest")\" !" ||
      { echo "$dest $map $empty"; return 1; }
  done <<'CASES'
OUT.BIN OUT.BIN missing
here/OUT.BIN OUT.BIN missing
OUT.BIN here/OUT.BIN missing
OUT.BIN OUT.BIN empty
CASES
}

# Each byte of a rescue is written at its place in one call, so that a
# position the destination refuses fails the write: nothing lands
# elsewhere, and the map, saved, holds none of the bytes.
@test "a rescue's write that the destination refuses ends the run with the map saved" {
  skip_unless_posix "the fault shim refuses positioned writes on Linux"
  skip_without_fault_shim
  cp long.bin OUT.BIN
  run_faulted pwrite:OUT.BIN:1:22 in.bin OUT.BIN -map in.map
  expect_status 1
  expect_lines '*** ERROR: Cannot write "OUT.BIN" !'
  cmp long.bin OUT.BIN
  map_body in.map >body
  printf '%s\n' '0x00000000     ?               1' \
    '#      pos        size  status' '0x00000000  0x00009C40  ?' >expected
  diff expected body
}
