# The rescue job of bench/run, sourced by it: ferrix -rescue against GNU
# ddrescue, side by side, on the failing medium of the tests
# (tests/medium/failing_medium.cc), a FUSE file system that serves a disk
# image whose bad sectors answer EIO after a delay, as a slow drive does,
# and whose good sectors answer at once. Each tool rescues each layout of bad
# sectors from a fresh mount into a fresh destination on tmpfs, keeping its
# map (ferrix -map, where it has it; ddrescue its mapfile). The 1 MiB runs
# are then rescued a second time from the same map and destination after
# the first half of every run has healed. Per run: the wall time, the
# failed reads the medium served, the reads per bad sector, the good bytes
# in the destination afterwards, and when the last good sector that the
# destination still lacked was first read. Writes rescue.md.
#
# Uses from bench/run: top, FERRIX, smoke, out_dir, mib.

# Named from where bench/run was started, which moves on to its work
# directories.
if [ -n "${FERRIX_MEDIUM:-}" ]; then FERRIX_MEDIUM=$(realpath "$FERRIX_MEDIUM"); fi

rescue_sector=2048
if $smoke; then
  rescue_size=$((4 * mib))
  rescue_delay_ms=5
  rescue_limit=120
  # Each: label, bad sectors (FIRST[-LAST],...), and for a second run the
  # sectors still bad after some healed.
  rescue_layouts=(
    "3 single bad sectors|100,1000,1900|"
    "a bad run of 64 KiB|512-543|528-543"
    "bad first and last sector|0,2047|"
  )
else
  rescue_size=$((256 * mib))
  rescue_delay_ms=50
  # A run that takes longer is stopped with SIGINT and reported as such.
  rescue_limit=1200
  rescue_layouts=(
    "20 single bad sectors|$(seq -s , 3000 6400 124600)|"
    "3 bad runs of 1 MiB|32768-33279,65536-66047,98304-98815|33024-33279,65792-66047,98560-98815"
    "one 16 MiB scratch + 5 single bad sectors|10000,30000,40960-49151,70000,90000,120000|"
    "bad first and last sector|0,131071|"
  )
fi

# The invocations a user would type: ddrescue as its manual rescues a
# CD-ROM in one go (direct access, the medium's sector size), then retries
# once from its mapfile; ferrix with its map where it has one.
ddrescue_first=(ddrescue -d -b"$rescue_sector")
ddrescue_again=(ddrescue -d -r1 -b"$rescue_sector")

# Builds the failing medium unless FERRIX_MEDIUM names it; says why not and
# fails where it cannot be had.
rescue_medium() {
  if [ -n "${FERRIX_MEDIUM:-}" ]; then
    medium=$FERRIX_MEDIUM
    return
  fi
  if ! pkg-config --exists fuse3 2>/dev/null; then
    echo "Rescue job skipped: libfuse3-dev is missing" >&2
    return 1
  fi
  mkdir -p "$top/build-bench"
  medium=$top/build-bench/failing_medium
  # shellcheck disable=SC2046 # the flags are words
  c++ -std=c++20 -O2 $(pkg-config --cflags fuse3) \
    "$top/tests/medium/failing_medium.cc" $(pkg-config --libs fuse3) \
    -o "$medium"
}

# mount_rescue_medium BAD: a fresh mount of disk.src at ./mnt with those
# bad sectors.
mount_rescue_medium() {
  "$medium" --image="$PWD/disk.src" --sector-size="$rescue_sector" \
    --bad="$1" --delay-ms="$rescue_delay_ms" "$PWD/mnt"
}

unmount_rescue_medium() {
  local try
  for try in $(seq 50); do
    umount "$PWD/mnt" 2>/dev/null && return
    sleep 0.1
  done
  umount -l "$PWD/mnt"
}

# sectors_missing DST BAD: the good sectors (not in BAD) whose bytes DST
# does not hold, one number a line, then a last line "right N": the good
# bytes that it holds.
sectors_missing() {
  perl -e '
    my ($src, $dst, $size, $bad) = @ARGV;
    my @ranges = map { [split /-/] } split /,/, $bad;
    open my $s, "<", $src or die;
    my $d;
    open $d, "<", $dst or undef $d;
    binmode $s;
    binmode $d if $d;
    my ($sector, $right, $want, $have) = (0, 0);
    while (read($s, $want, $size)) {
      my $is_bad = grep { $_->[0] <= $sector && $sector <= ($_->[1] // $_->[0]) } @ranges;
      $have = "";
      read($d, $have, $size) if $d;
      if (!$is_bad) {
        if ($want eq $have) { $right += length $want } else { print "$sector\n" }
      }
      $sector++;
    }
    print "right $right\n";
  ' disk.src "$1" "$rescue_sector" "$2"
}

# rescue_run LABEL TOOL BAD COMMAND...: one timed run of COMMAND on a fresh
# mount with those bad sectors; prints its row of the table.
rescue_run() {
  local label=$1 tool=$2 bad=$3 dst=dst.$2
  shift 3
  sectors_missing "$dst" "$bad" | sed '/^right/d' >missing.txt
  mount_rescue_medium "$bad"
  local clock_before start end status=0
  clock_before=$(sed -n 's/^clock_ms //p' mnt/stats)
  echo "  $tool: $*" >&2
  start=$(date +%s%N)
  timeout -s INT -k 10 "$rescue_limit" "$@" >"$tool.log" 2>&1 || status=$?
  end=$(date +%s%N)
  cp mnt/stats stats.txt
  unmount_rescue_medium
  local right wall
  right=$(sectors_missing "$dst" "$bad" | sed -n 's/^right //p')
  wall=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.1f", ns / 1e9 }')
  [ "$status" -ne 124 ] || wall="> $rescue_limit (stopped)"
  # From the medium's counts: failed reads, reads per bad sector, and when
  # the last missing good sector was first read in full.
  awk -v bad="$bad" -v before="$clock_before" -v label="$label" \
    -v tool="$tool" -v wall="$wall" -v right="$right" -v status="$status" '
    BEGIN {
      n = split(bad, ranges, ",")
      for (i = 1; i <= n; i++) {
        m = split(ranges[i], ends, "-")
        first[i] = ends[1]
        last[i] = m > 1 ? ends[2] : ends[1]
        bad_count += last[i] - first[i] + 1
      }
    }
    FILENAME == "missing.txt" { missing[$1] = 1; missing_count++; next }
    $1 == "failed_reads" { failed = $2 }
    $1 == "sector" {
      for (i = 1; i <= n; i++)
        if ($2 >= first[i] && $2 <= last[i]) { bad_reads += $3; break }
      if (($2 in missing) && $4 != "-") {
        got++
        if ($4 > latest) latest = $4
      }
    }
    END {
      at = got == missing_count ? sprintf("%.1f", (latest - before) / 1000) : "never"
      if (missing_count == 0) at = "-"
      printf "| %s | %s | %s | %d | %.2f | %d | %s | %d |\n", label, tool, wall,
        failed, bad_reads / bad_count, right, at, status
    }' missing.txt stats.txt
}

# Whether this ferrix keeps a map: a run with -map on a readable file
# succeeds and writes one.
ferrix_has_map() {
  head -c 4096 /dev/zero >probe.src
  "$FERRIX" probe.src probe.dst -rescue -map probe.map >/dev/null 2>&1 &&
    [ -s probe.map ]
}

rescue_jobs() {
  if ! command -v ddrescue >/dev/null; then
    echo "Rescue job skipped: ddrescue is missing (apt-get install gddrescue)" >&2
    return
  fi
  local medium
  rescue_medium || return 0
  mkdir -p "$out_dir"
  out_dir=$(realpath "$out_dir")
  FERRIX=$(realpath "$FERRIX")
  local work
  work=$(mktemp -d /dev/shm/ferrix-rescue.XXXXXX)
  # In a subshell, so that its own trap takes the medium down and its work
  # away whatever happens, and leaves bench/run's trap alone.
  (
    trap 'mountpoint -q "$work/mnt" && umount -l "$work/mnt"; rm -rf "$work"' EXIT
    cd "$work"
    mkdir mnt
    head -c "$rescue_size" /dev/urandom >disk.src
    if ! mount_rescue_medium 0 2>mount.err; then
      echo "Rescue job skipped: FUSE cannot be mounted here: $(head -n 1 mount.err)" >&2
      exit 0
    fi
    unmount_rescue_medium
    local ferrix_map=() map_note="without a map (this ferrix has no -map)"
    if ferrix_has_map; then
      ferrix_map=(-map map.ferrix)
      map_note="with -map"
    fi
    echo "The rescue job: $(size_label "$rescue_size") medium, $rescue_sector-byte sectors," \
      "$rescue_delay_ms ms per failed read ..." >&2
    local layout label bad healed
    {
      echo "| layout | tool | wall, s | failed reads | reads per bad sector | good bytes recovered | all good data read after, s | exit code |"
      echo "|---|---|--:|--:|--:|--:|--:|--:|"
      for layout in "${rescue_layouts[@]}"; do
        IFS='|' read -r label bad healed <<<"$layout"
        echo "Rescuing: $label ..." >&2
        rm -f dst.* map.*
        rescue_run "$label" ferrix "$bad" \
          "$FERRIX" "$PWD/mnt/disk.img" dst.ferrix -rescue "${ferrix_map[@]}"
        rescue_run "$label" ddrescue "$bad" \
          "${ddrescue_first[@]}" "$PWD/mnt/disk.img" dst.ddrescue map.ddrescue
        [ -n "$healed" ] || continue
        echo "Rescuing again: $label, half of each run healed ..." >&2
        rescue_run "second run, half of each run healed" ferrix "$healed" \
          "$FERRIX" "$PWD/mnt/disk.img" dst.ferrix -rescue "${ferrix_map[@]}"
        rescue_run "second run, half of each run healed" ddrescue "$healed" \
          "${ddrescue_again[@]}" "$PWD/mnt/disk.img" dst.ddrescue map.ddrescue
      done
      echo
      echo "A $(size_label "$rescue_size") disk image served by the failing medium" \
        "(tests/medium) with $rescue_sector-byte sectors; a bad sector answers EIO" \
        "after $rescue_delay_ms ms, a good one at once, through the page cache." \
        "Destinations on tmpfs. ferrix: \`ferrix SRC DST -rescue\`, $map_note." \
        "ddrescue: \`${ddrescue_first[*]} SRC DST MAPFILE\`, and for the second" \
        "run \`${ddrescue_again[*]} SRC DST MAPFILE\` (a retry pass over what" \
        "its map marks bad). Good bytes recovered: of" \
        "the good sectors, the bytes that the destination holds right." \
        "All good data read: when the last good sector that the destination" \
        "lacked before the run was first read in full (\"never\": not all were)." \
        "$(ddrescue --version | head -n 1); $(uname -sr);" \
        "$(nproc) cores of $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)."
    } | tee "$out_dir/rescue.md"
  )
  echo "Wrote $out_dir/rescue.md" >&2
}
