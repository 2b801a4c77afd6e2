# A rescue map never marks done a byte that the destination could still
# lose: the destination is synced before every save of the map, a failed
# sync ends the run with the map as it was, and after a crash and a power
# cut at any moment every byte the map marks done is on the medium. And a
# second stop request ends the rescue at once, also when both come while
# one slow read waits. The failing medium (tests/medium) holds the writes
# until they are synced, fails the sync, or is slow.
# Neighbours: stopping a rescue in rescue_interrupt.bats; the medium as a
# source in rescue_medium.bats.

load helpers
load medium

fixture() {
  make_pattern in.bin 1048576
  head -c 1048576 /dev/zero >disk.bin
}

# check_failed_sync INTERVAL-MS: a rescue into a medium whose sync fails,
# saving its map every INTERVAL-MS milliseconds ("-" for the usual 30 s, so
# that only the save at the end comes), ends with the destination's write
# error, and the map holds no byte done.
check_failed_sync() {
  rm -f in.map
  local interval=()
  [ "$1" = - ] || interval=(FERRIX_MAP_INTERVAL_MS="$1")
  FERRIX=$FERRIX_WITH_KNOBS FERRIX_LAUNCHER="env ${interval[*]}" \
    run_ferrix in.bin medium/disk.img -map in.map
  expect_status 1
  expect_lines '*** ERROR: Cannot write "MEDIUM/DISK.IMG" !'
  grep -qx '0x00000000  0x00100000  ?' in.map
}

@test "a destination whose sync fails ends the rescue, and the map marks nothing done" {
  mount_disk --fail-flush
  check_cases check_failed_sync <<'CASES'
0
-
CASES
}

# The blocks of the map FILE that it marks done and that differ between
# in.bin and image.bin, the medium's store; nothing when there are none.
done_but_lost() {
  perl -e '
    sub slurp { local $/; open my $f, "<", $_[0] or die "$_[0]: $!"; binmode $f; <$f> }
    my ($map, $src, $img) = (slurp($ARGV[0]), slurp("in.bin"), slurp("image.bin"));
    my $status;
    for (split /\n/, $map) {
      s/(^|\s)#.*//;
      my @w = split " ";
      next unless @w;
      if (!$status) { $status = 1; next }
      my ($pos, $size) = (oct $w[0], oct $w[1]);
      print "$w[0] $w[1] $w[2]\n"
        if $w[2] eq "+" && substr($src, $pos, $size) ne substr($img, $pos, $size);
    }
  ' "$1"
}

@test "after a crash and a power cut at any moment, the map marks done only what the medium holds" {
  skip_without_fault_shim
  mount_disk --sync-only
  # Reads of in.bin are slow and some fail, so that a run lasts long enough
  # to be cut short, and saves its map every few milliseconds.
  local faults=read:in.bin:@200000-204999:5,read:in.bin:@700000-700999:5
  faults+=,read:in.bin:1+:delay
  local run pause lost
  for run in $(seq 12); do
    pause=0.$((RANDOM % 30 + 2))
    FERRIX_MAP_INTERVAL_MS=5 FERRIX_FAULTS=$faults LD_PRELOAD=$FERRIX_FAULT_SHIM \
      "$FERRIX_WITH_KNOBS" in.bin medium/disk.img -map in.map >/dev/null &
    sleep "$pause"
    kill -KILL $! 2>/dev/null || true
    wait $! || true
    printf cut >>medium/power
    [ -f in.map ] || continue
    lost=$(done_but_lost in.map)
    [ -z "$lost" ] || { echo "run $run, killed after $pause s, lost:"; echo "$lost"; return 1; }
  done
  # A run to the end, then a power cut: what the map marks done is there.
  # A killed run may have marked the failing reads bad; a resumed run reads
  # them again only in a retry pass.
  run_ferrix in.bin medium/disk.img -map in.map -retries 1
  expect_status 0
  printf cut >>medium/power
  lost=$(done_but_lost in.map)
  [ -z "$lost" ] || { echo "after the last run, lost:"; echo "$lost"; return 1; }
  cmp in.bin image.bin
}

@test "two stop requests while one slow read waits end the rescue at once" {
  # Sector 4's read fails after 3 s, and the process waits for it whatever
  # signals come: they wait too, and two of one kind merge. The second
  # request comes more than a second after the first.
  mount_medium --size=1048576 --bad=4 --delay-ms=3000
  "$FERRIX" medium/disk.img out.bin -map in.map >held.stdout &
  local pid=$!
  sleep 0.5
  kill -TERM "$pid"
  sleep 1.2
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  expect_status 1
  expect_lines_in held.stdout \
    '*** ERROR: Stopped at once; "in.map" holds the rescue as last saved !'
}
