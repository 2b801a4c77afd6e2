# Rescues of a failing medium: a FUSE file system whose sectors fail where
# each case says (tests/medium/failing_medium.cc), read as a file, as a
# loop device of its sector size and through a file system on such a
# device. One bad sector costs that sector and no more, whatever the sector
# size, told or named; a resumed run reads no sector that was bad unless
# retries ask for it; retries read a sector that fails only its first
# reads; a stop during them reports; a rescue that leaves the scraping for
# later, and one stopped by its limits, say so and resume; and no layout
# costs more failed reads than GNU ddrescue's rescue of it.
# Neighbours: plain copies of the medium in failing_medium.bats; the rescue
# under the fault shim in rescue.bats and rescue_map.bats.

load helpers
load medium

fixture() {
  make_pattern disk.bin 1048576
}

teardown() {
  if [ -n "${fs_mount:-}" ]; then umount "$fs_mount"; fi
  medium_teardown
}

# expect_rescued SECTOR-SIZE RANGE...: the rescue reported exactly those
# ranges of bad sectors, each FIRST or FIRST-LAST, and out.bin holds
# disk.bin with zero bytes in their place.
expect_rescued() {
  local size=$1 range first last lines=() pieces=() at=0 total=0
  shift
  for range in "$@"; do
    first=${range%-*}
    last=${range#*-}
    lines+=("*** Warning: Cannot read bytes $((first * size)) to $(((last + 1) * size - 1)) of \"$source_name\" !")
    pieces+=("disk.bin:$at:$((first * size - at))" "zeros:$(((last + 1 - first) * size))")
    at=$(((last + 1) * size))
    total=$((total + (last + 1 - first) * size))
  done
  pieces+=("disk.bin:$at")
  lines+=("*** ERROR: $total bytes of \"$source_name\" could not be read !")
  expect_status 1 || return 1
  expect_lines "${lines[@]}" || return 1
  expect_pieces out.bin "${pieces[@]}"
}

# check_bad_sectors SIZE SERVING KIND [OPTION...]: a rescue of the disk of
# SIZE-byte sectors, served through the page cache ("cache") or around it
# ("direct") and read as KIND (see source_of), with the options given,
# whose bad sectors are the one that holds byte 999936 and the last, costs
# those sectors and few failed reads.
check_bad_sectors() {
  local size=$1 bad=$((999936 / $1)) last=$((1048576 / $1 - 1))
  local options=(--sector-size="$size" --bad="$bad,$last")
  if [ "$2" = direct ]; then options+=(--direct-io); fi
  mount_disk "${options[@]}"
  source_of "$3" "$size"
  rm -f out.bin
  # shellcheck disable=SC2086 # the options are words
  run_ferrix "$source" out.bin -rescue ${4-}
  expect_rescued "$size" "$bad" "$last"
  # A bad sector costs the large read that met it and its own reads; the
  # file system names the 4096-byte sectors' unit as it names a page's,
  # so they are read in units of 512 bytes unless -sector tells.
  local most=4
  if [ "$3$size${4-}" = file4096 ]; then most=$((2 * (1 + 4096 / 512))); fi
  [ "$(medium_count failed_reads)" -le "$most" ] ||
    { echo "$(medium_count failed_reads) failed reads"; return 1; }
  unmount_medium
}

@test "one bad sector costs that sector and no more, on files and devices" {
  check_cases check_bad_sectors <<'CASES'
512|cache|file
2048|cache|file
4096|cache|file
4096|cache|file|-sector 4096
4096|direct|file|-sector 4096
2048|direct|file|-reverse
2048|direct|file|-sector 2048 -reverse
2048|direct|file
512|direct|device
2048|direct|device
4096|direct|device
CASES
}

# check_direct_refused SIZE BAD: a rescue of the disk of SIZE-byte sectors,
# served around the page cache by a file system that takes the open for
# direct reads but refuses every read through it, whose bad sectors are BAD
# (a list for --bad, or none): the first refusal moves the reads to the
# handle through the cache, and the rescue loses only the bad sectors.
check_direct_refused() {
  local size=$1 bad=$2 options=(--sector-size="$1" --direct-io --refuse-direct)
  if [ -n "$bad" ]; then options+=(--bad="$bad"); fi
  mount_disk "${options[@]}"
  source_of file "$size"
  rm -f out.bin
  run_ferrix "$source" out.bin -rescue
  if [ -n "$bad" ]; then
    expect_rescued "$size" ${bad//,/ } || return 1
  else
    expect_status 0 && expect_lines && expect_out disk.bin || return 1
  fi
  [ "$(medium_count refused_reads)" -eq 1 ] ||
    { echo "$(medium_count refused_reads) direct reads refused, expected 1"; return 1; }
  unmount_medium
}

@test "direct reads refused after their open: the rescue reads through the cache" {
  check_cases check_direct_refused <<'CASES'
512|
4096|
512|1953
2048|100,511
CASES
}

@test "a rescue resumed from its map reads the bad sectors only with retries" {
  local kind
  for kind in file device; do
    local bad=100,300-307,511
    mount_disk --sector-size=2048 --bad="$bad" --direct-io
    source_of "$kind" 2048
    rm -f out.bin in.map
    run_ferrix "$source" out.bin -map in.map
    expect_rescued 2048 100 300-307 511 ||
      { echo "$kind"; return 1; }
    unmount_medium

    # The same sectors are still bad on a fresh mount, whose counts start
    # at zero: the same command reads nothing at all, and with -retries 1
    # each bad sector once more and no other sector.
    mount_disk --sector-size=2048 --bad="$bad" --direct-io
    source_of "$kind" 2048
    run_ferrix "$source" out.bin -map in.map
    expect_rescued 2048 100 300-307 511 ||
      { echo "$kind"; return 1; }
    [ "$(medium_count reads)" = 0 ] ||
      { echo "$kind: $(medium_count reads) reads without -retries"; return 1; }
    run_ferrix "$source" out.bin -map in.map -retries 1
    expect_rescued 2048 100 300-307 511 ||
      { echo "$kind"; return 1; }
    local read
    read=$(sed -n 's/^sector \([0-9]*\) \([0-9]*\).*/\1:\2/p' "$medium_dir/stats" |
      tr '\n' ' ')
    [ "$read" = "100:1 300:1 301:1 302:1 303:1 304:1 305:1 306:1 307:1 511:1 " ] ||
      { echo "$kind: sectors read $read"; return 1; }
    unmount_medium
  done
}

# check_retries FAILS RETRIES READ: a sector that fails its first FAILS
# reads is read in the end (READ yes) or not with -retries RETRIES. A
# rescue reads it in a large read and then on its own. Once it is read no
# retry pass is left to read it again, however many were asked for: the
# run ends within the minute that it is given.
check_retries() {
  mount_disk --sector-size=2048 --flaky=200 --flaky-reads="$1" --direct-io
  source=medium/disk.img
  source_name=MEDIUM/DISK.IMG
  rm -f out.bin
  FERRIX_LAUNCHER="timeout 60 $FERRIX_LAUNCHER" run_ferrix "$source" out.bin \
    -retries "$2"
  if [ "$3" = yes ]; then
    expect_status 0
    expect_lines
    expect_pieces out.bin disk.bin
    [ "$(medium_sector_reads 200)" -eq $(($1 + 1)) ]
  else
    expect_rescued 2048 200
  fi
  unmount_medium
}

@test "retries read a sector that fails only its first reads" {
  check_cases check_retries <<'CASES'
0|0|yes
1|0|yes
2|0|no
2|1|yes
3|1|no
3|2|yes
0|2147483647|yes
3|2147483647|yes
CASES
}

@test "a stop during the retries ends as a finished rescue does" {
  # Once the retries begin every byte has been tried, so no range is left
  # untried to name: the bad ones are reported and their total.
  mount_disk --sector-size=2048 --bad=100,102 --delay-ms=100 --direct-io
  source_of file 2048
  rm -f out.bin in.map
  $FERRIX_LAUNCHER "$FERRIX" "$source" out.bin -map in.map -retries 1000 \
    </dev/null >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" &
  local pid=$! tries
  # Before the retries two bad sectors cost a few failed reads, far fewer
  # than twenty.
  for ((tries = 0; tries < 1500; ++tries)); do
    [ "$(medium_count failed_reads)" -ge 20 ] && break
    sleep 0.02
  done
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  expect_rescued 2048 100 102
  grep -qx '0x00032000  0x00000800  -' in.map
  grep -qx '0x00033000  0x00000800  -' in.map
}

@test "-noscrape leaves what lies between bad sectors to the next run" {
  # One large read fails over sectors 100 to 121: trimming reads up to the
  # pairs 100-101 and 120-121, and leaves 102 to 119, which hold bad sector
  # 110, for the next run, which reads them and nothing else.
  mount_disk --sector-size=2048 --bad=100-101,110,120-121 --direct-io
  source_of file 2048
  rm -f out.bin in.map
  run_ferrix "$source" out.bin -map in.map -noscrape
  expect_status 1
  expect_lines \
    "*** Warning: Cannot read bytes 204800 to 208895 of \"$source_name\" !" \
    "*** Warning: Cannot read bytes 245760 to 249855 of \"$source_name\" !" \
    "*** ERROR: Not scraped; bytes 208896 to 245759 of \"$source_name\" left for a later run !"
  grep -qx '0x00033000  0x00009000  /' in.map
  [ "$(medium_sector_reads 110)" = 1 ]
  unmount_medium

  mount_disk --sector-size=2048 --bad=100-101,110,120-121 --direct-io
  source_of file 2048
  run_ferrix "$source" out.bin -map in.map
  expect_rescued 2048 100-101 110 120-121
  local read
  read=$(sed -n 's/^sector \([0-9]*\) .*/\1/p' "$medium_dir/stats" | tr '\n' ' ')
  [ "$read" = "$(seq -s ' ' 102 119) " ] || { echo "sectors read: $read"; return 1; }
}

@test "-maxbad and -timeout stop a rescue as an interruption does" {
  # -maxbad 0: the first bad sector that trimming finds, 100, stops it.
  mount_disk --sector-size=2048 --bad=100,511 --direct-io
  source_of file 2048
  rm -f out.bin in.map
  run_ferrix "$source" out.bin -map in.map -maxbad 0
  expect_status 1
  expect_lines \
    "*** Warning: Cannot read bytes 204800 to 206847 of \"$source_name\" !" \
    "*** ERROR: Interrupted; 317440 bytes between 206848 and 1048575 of \"$source_name\" not yet tried !"
  run_ferrix "$source" out.bin -map in.map -maxbad 4096
  expect_rescued 2048 100 511
  unmount_medium

  # -timeout 1 on sectors that take 50 ms each to fail: given up on long
  # before the 400 sectors of the bad area are read on their own.
  mount_disk --sector-size=2048 --bad=100-499 --delay-ms=50 --direct-io
  source_of file 2048
  rm -f out.bin in.map
  run_ferrix "$source" out.bin -map in.map -timeout 1
  expect_status 1
  [[ $(tail -n 1 "$BATS_TEST_TMPDIR/stdout") == "*** ERROR: Interrupted; "*" bytes between "* ]] ||
    { cat "$BATS_TEST_TMPDIR/stdout"; return 1; }
  [ "$(medium_count failed_reads)" -lt 100 ] ||
    { echo "$(medium_count failed_reads) failed reads"; return 1; }
  grep -q '^0x[0-9A-F]*  0x[0-9A-F]*  [*/]' in.map
}

@test "a bad run across the 8 MiB mark costs its own sectors on a device" {
  # 2 KiB of bad bytes across the mark, in the medium's sectors and the
  # device's: four of 512 bytes, or the two of 2048 bytes that hold them.
  make_pattern big.bin 9437184
  local size first last
  for size in 512 2048 4096; do
    first=$(((8388608 - 1024) / size)) last=$(((8388608 + 1023) / size))
    cp big.bin image.bin
    mount_medium --image="$BATS_TEST_TMPDIR/image.bin" --sector-size="$size" \
      --bad="$first-$last" --direct-io
    source_of device "$size"
    rm -f out.bin
    run_ferrix "$source" out.bin -rescue
    local from=$((first * size)) to=$(((last + 1) * size - 1))
    expect_status 1 || { echo "sectors of $size"; return 1; }
    expect_lines \
      "*** Warning: Cannot read bytes $from to $to of \"$source_name\" !" \
      "*** ERROR: $((to - from + 1)) bytes of \"$source_name\" could not be read !" ||
      { echo "sectors of $size"; return 1; }
    expect_pieces out.bin "big.bin:0:$from" "zeros:$((to - from + 1))" \
      "big.bin:$((to + 1))" || { echo "sectors of $size"; return 1; }
    unmount_medium
  done
}

@test "a file on a file system over a failing disk loses only the bad sector" {
  command -v mkfs.ext4 >/dev/null && command -v debugfs >/dev/null ||
    skip "e2fsprogs is missing: no file system to make"
  # A file system of 1 KiB blocks, smaller than a page, holding disk.bin.
  head -c 8388608 /dev/zero >fs.img
  mkfs.ext4 -q -F -b 1024 fs.img
  mkdir mnt
  attach_loop "$BATS_TEST_TMPDIR/fs.img" 512
  mount "$medium_device" mnt || skip "a file system cannot be mounted here"
  fs_mount=$BATS_TEST_TMPDIR/mnt
  cp disk.bin mnt/file.bin
  umount mnt
  fs_mount=
  detach_medium
  # The disk's sector that holds the file's byte 999936, the second half of
  # its block 976.
  local block
  block=$(debugfs -R "bmap /file.bin 976" fs.img 2>/dev/null)
  [ "$block" -gt 0 ] || { echo "no block: $block"; return 1; }
  mount_medium --image="$BATS_TEST_TMPDIR/fs.img" --sector-size=512 \
    --bad=$((block * 2 + 1)) --direct-io
  attach_medium 512
  mount -o ro "$medium_device" mnt || skip "a file system cannot be mounted here"
  fs_mount=$BATS_TEST_TMPDIR/mnt
  run_ferrix mnt/file.bin out.bin -rescue
  expect_status 1
  expect_lines \
    '*** Warning: Cannot read bytes 999936 to 1000447 of "MNT/FILE.BIN" !' \
    '*** ERROR: 512 bytes of "MNT/FILE.BIN" could not be read !'
  expect_pieces out.bin disk.bin:0:999936 zeros:512 disk.bin:1000448
}

@test "a rescue fails no more reads than GNU ddrescue on the same medium" {
  command -v ddrescue >/dev/null || skip "GNU ddrescue (gddrescue) is not installed"
  # Each case: the bad sectors of 2048 bytes, -retries (ddrescue's -r).
  local bad retries ours theirs
  while read -r bad retries; do
    mount_disk --sector-size=2048 --bad="$bad" --direct-io
    rm -f out.bin
    run_ferrix medium/disk.img out.bin -retries "$retries"
    expect_status 1
    ours=$(medium_count failed_reads)
    unmount_medium
    mount_disk --sector-size=2048 --bad="$bad" --direct-io
    rm -f dd.bin dd.map
    ddrescue -q -d -b2048 -r"$retries" medium/disk.img dd.bin dd.map </dev/null
    theirs=$(medium_count failed_reads)
    unmount_medium
    [ "$ours" -le "$theirs" ] ||
      { echo "bad $bad, retries $retries: $ours failed reads, ddrescue's $theirs"; return 1; }
  done <<CASES
100 0
0,511 0
100-355 0
100-355 1
10-20,22-30,200,300-301 0
$(seq -s , 100 2 200) 0
$(seq -s , 5 17 500) 2
0-511 0
CASES
}
