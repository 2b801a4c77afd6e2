# The rescue job of bench/run, sourced by it: ferrix -rescue against GNU
# ddrescue, side by side, on the failing medium of the tests
# (tests/medium/failing_medium.cc), a FUSE file system that serves a disk
# image whose bad sectors answer EIO after a delay, as a slow drive does,
# and whose good sectors answer at once. Each tool rescues each layout of bad
# sectors from a fresh mount into a fresh destination on tmpfs, keeping its
# map (ferrix -map; ddrescue its mapfile), both told the medium's sector size
# (ferrix -sector, ddrescue -b). Some runs are rescued a second time from the
# same map and destination after the first half of every bad run has healed.
# One layout is also rescued in two runs, the first stopped with SIGINT
# halfway through the tool's own whole run and the second resumed from its
# map; and crosswise, each tool finishing the map the other one left
# halfway. Per run: the wall time, the failed reads the medium served, the
# reads per bad sector, the good bytes in the destination afterwards, when
# the last good sector that the destination still lacked was first read, and
# whether the map, read by ddrescuelog, lists exactly the bad sectors.
# Writes rescue.md.
#
# RESCUE_LAYOUTS=N,M runs only those layouts (counted from 1, in the order
# of rescue_layouts, the two-run jobs last), so that a table can be made in
# parts side by side.
#
# Uses from bench/run: top, FERRIX, smoke, out_dir, mib.

# Named from where bench/run was started, which moves on to its work
# directories.
if [ -n "${FERRIX_MEDIUM:-}" ]; then FERRIX_MEDIUM=$(realpath "$FERRIX_MEDIUM"); fi

# Each layout: label, sector size, bad sectors (FIRST[-LAST],...), and for a
# second run the sectors still bad after some healed.
if $smoke; then
  rescue_size=$((4 * mib))
  rescue_delay_ms=5
  rescue_limit=120
  rescue_layouts=(
    "3 single bad sectors|2048|100,1000,1900|"
    "a bad run of 64 KiB|2048|512-543|528-543"
    "bad first and last sector|2048|0,2047|"
    "2 single bad sectors of 4096 bytes|4096|10,900|"
  )
  # The layout of the two-run jobs, the last.
  rescue_resumed="a bad run and singles|2048|100-163,300,387,1500|"
else
  rescue_size=$((256 * mib))
  rescue_delay_ms=50
  # A run that takes longer is stopped with SIGINT and reported as such.
  rescue_limit=1200
  # 3 runs of 512 KiB and 40 single bad sectors: 34 spread out, one close
  # behind a run and one close before another, and two pairs of two that
  # one large read meets together.
  runs_and_singles="20000-20255,60000-60255,100000-100255,$(seq -s , 1500 3701 123633),20300,59950,40000,40087,80000,80087"
  rescue_layouts=(
    "20 single bad sectors|2048|$(seq -s , 3000 6400 124600)|"
    "3 bad runs of 1 MiB|2048|32768-33279,65536-66047,98304-98815|33024-33279,65792-66047,98560-98815"
    "one 16 MiB scratch + 5 single bad sectors|2048|10000,30000,40960-49151,70000,90000,120000|"
    "bad first and last sector|2048|0,131071|"
    "30 single bad sectors of 4096 bytes|4096|$(seq -s , 1000 2111 62219)|"
  )
  rescue_resumed="3 bad runs of 512 KiB + 40 single bad sectors|2048|$runs_and_singles|"
fi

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

# map_exact MAP BAD: "yes" when MAP, read by ddrescuelog in sectors of
# $rescue_sector, marks exactly the sectors BAD as bad, else "no".
map_exact() {
  local listed expected
  listed=$(ddrescuelog -b "$rescue_sector" -l- "$1" 2>/dev/null | tr '\n' ' ')
  expected=$(tr ',' '\n' <<<"$2" | awk -F- '{ last = NF > 1 ? $2 : $1
    for (s = $1; s <= last; s++) print s }' | sort -nu | tr '\n' ' ')
  if [ -n "$listed" ] && [ "$listed" = "$expected" ]; then echo yes; else echo no; fi
}

# rescue_run LABEL TOOL DST MAP BAD COMMAND...: one timed run of COMMAND on
# a fresh mount with those bad sectors; prints its row of the table. With
# $stop_after set, COMMAND is stopped with SIGINT after that many seconds,
# and $resume_command runs next on the same mount; the row then gives the
# totals of both. Sets last_wall to the wall time in seconds.
rescue_run() {
  local label=$1 tool=$2 dst=$3 map=$4 bad=$5
  shift 5
  sectors_missing "$dst" "$bad" | sed '/^right/d' >missing.txt
  mount_rescue_medium "$bad"
  local clock_before start end status=0 ns=0
  clock_before=$(sed -n 's/^clock_ms //p' mnt/stats)
  echo "  $tool: $*" >&2
  start=$(date +%s%N)
  timeout -s INT -k 10 "${stop_after:-$rescue_limit}" "$@" >"$tool.log" 2>&1 || status=$?
  end=$(date +%s%N)
  ns=$((end - start))
  if [ -n "${stop_after:-}" ]; then
    echo "  then: ${resume_command[*]}" >&2
    status=0
    start=$(date +%s%N)
    timeout -s INT -k 10 "$rescue_limit" "${resume_command[@]}" >>"$tool.log" 2>&1 || status=$?
    end=$(date +%s%N)
    ns=$((ns + end - start))
  fi
  cp mnt/stats stats.txt
  unmount_rescue_medium
  local right wall exact
  right=$(sectors_missing "$dst" "$bad" | sed -n 's/^right //p')
  last_wall=$(awk -v ns="$ns" 'BEGIN { printf "%.1f", ns / 1e9 }')
  wall=$last_wall
  [ "$status" -ne 124 ] || wall="> $rescue_limit (stopped)"
  exact=$(map_exact "$map" "$bad")
  # From the medium's counts: failed reads, reads per bad sector, and when
  # the last missing good sector was first read in full.
  awk -v bad="$bad" -v before="$clock_before" -v label="$label" \
    -v tool="$tool" -v wall="$wall" -v right="$right" -v status="$status" \
    -v exact="$exact" '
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
      printf "| %s | %s | %s | %d | %.2f | %d | %s | %s | %d |\n", label, tool, wall,
        failed, bad_reads / bad_count, right, at, exact, status
    }' missing.txt stats.txt
}

# The invocations a user would type: ddrescue as its manual rescues a
# CD-ROM in one go (direct access, the medium's sector size), then retries
# once from its mapfile; ferrix with its map and the sector size, and a
# retry pass where ddrescue has one.
# command_of HOW SRC DST MAP: sets the array cmd to the command line of
# HOW (ferrix, ferrix-again, ddrescue or ddrescue-again).
command_of() {
  case $1 in
    ferrix) cmd=("$FERRIX" "$2" "$3" -map "$4" -sector "$rescue_sector") ;;
    ferrix-again) cmd=("$FERRIX" "$2" "$3" -map "$4" -sector "$rescue_sector" -retries 1) ;;
    ddrescue) cmd=(ddrescue -d -b"$rescue_sector" "$2" "$3" "$4") ;;
    ddrescue-again) cmd=(ddrescue -d -r1 -b"$rescue_sector" "$2" "$3" "$4") ;;
  esac
}

# wanted N: true when RESCUE_LAYOUTS is unset or names N.
wanted() {
  [ -z "${RESCUE_LAYOUTS:-}" ] || [[ ",$RESCUE_LAYOUTS," == *",$1,"* ]]
}

# rescue_layout N LAYOUT: the rows of one layout: each tool's run, and the
# second runs after the healing.
rescue_layout() {
  local label bad healed src=$PWD/mnt/disk.img cmd
  IFS='|' read -r label rescue_sector bad healed <<<"$2"
  wanted "$1" || return 0
  echo "Rescuing: $label ..." >&2
  rm -f dst.* map.*
  command_of ferrix "$src" dst.ferrix map.ferrix
  rescue_run "$label" ferrix dst.ferrix map.ferrix "$bad" "${cmd[@]}"
  command_of ddrescue "$src" dst.ddrescue map.ddrescue
  rescue_run "$label" ddrescue dst.ddrescue map.ddrescue "$bad" "${cmd[@]}"
  [ -n "$healed" ] || return 0
  echo "Rescuing again: $label, half of each run healed ..." >&2
  local again="second run, half of each run healed"
  command_of ferrix-again "$src" dst.ferrix map.ferrix
  rescue_run "$again" ferrix dst.ferrix map.ferrix "$healed" "${cmd[@]}"
  command_of ddrescue-again "$src" dst.ddrescue map.ddrescue
  rescue_run "$again" ddrescue dst.ddrescue map.ddrescue "$healed" "${cmd[@]}"
}

# half SECONDS: half of it, to a tenth.
half() { awk -v w="$1" 'BEGIN { printf "%.1f", w / 2 }'; }

# rescue_resumes N LAYOUT: the rows of the two-run jobs on one layout: each
# tool's whole run; each tool stopped halfway through that and resumed from
# its own map; each tool's half-done map finished by the other.
rescue_resumes() {
  local label bad healed src=$PWD/mnt/disk.img cmd ferrix_wall ddrescue_wall
  IFS='|' read -r label rescue_sector bad healed <<<"$2"
  wanted "$1" || return 0
  echo "Rescuing in one run and in two: $label ..." >&2
  local stop_after='' resume_command=()
  rm -f dst.* map.*
  command_of ferrix "$src" dst.ferrix map.ferrix
  rescue_run "$label" ferrix dst.ferrix map.ferrix "$bad" "${cmd[@]}"
  ferrix_wall=$last_wall
  command_of ddrescue "$src" dst.ddrescue map.ddrescue
  rescue_run "$label" ddrescue dst.ddrescue map.ddrescue "$bad" "${cmd[@]}"
  ddrescue_wall=$last_wall
  local stopped="the same, stopped at half its time and resumed from its map (totals)"
  rm -f dst.* map.*
  stop_after=$(half "$ferrix_wall")
  command_of ferrix "$src" dst.ferrix map.ferrix
  resume_command=("${cmd[@]}")
  rescue_run "$stopped" ferrix dst.ferrix map.ferrix "$bad" "${cmd[@]}"
  stop_after=$(half "$ddrescue_wall")
  command_of ddrescue "$src" dst.ddrescue map.ddrescue
  resume_command=("${cmd[@]}")
  rescue_run "$stopped" ddrescue dst.ddrescue map.ddrescue "$bad" "${cmd[@]}"
  rm -f dst.* map.*
  stop_after=$(half "$ddrescue_wall")
  command_of ferrix "$src" dst.cross map.cross
  resume_command=("${cmd[@]}")
  command_of ddrescue "$src" dst.cross map.cross
  rescue_run "the same, ddrescue's map of half its time finished by ferrix (totals)" \
    "ddrescue, then ferrix" dst.cross map.cross "$bad" "${cmd[@]}"
  rm -f dst.* map.*
  stop_after=$(half "$ferrix_wall")
  command_of ddrescue "$src" dst.cross map.cross
  resume_command=("${cmd[@]}")
  command_of ferrix "$src" dst.cross map.cross
  rescue_run "the same, ferrix's map of half its time finished by ddrescue (totals)" \
    "ferrix, then ddrescue" dst.cross map.cross "$bad" "${cmd[@]}"
}

rescue_jobs() {
  if ! command -v ddrescue >/dev/null || ! command -v ddrescuelog >/dev/null; then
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
    rescue_sector=2048
    if ! mount_rescue_medium 0 2>mount.err; then
      echo "Rescue job skipped: FUSE cannot be mounted here: $(head -n 1 mount.err)" >&2
      exit 0
    fi
    unmount_rescue_medium
    echo "The rescue job: $(size_label "$rescue_size") medium," \
      "$rescue_delay_ms ms per failed read ..." >&2
    local i
    {
      echo "| layout | tool | wall, s | failed reads | reads per bad sector | good bytes recovered | all good data read after, s | map lists exactly the bad sectors | exit code |"
      echo "|---|---|--:|--:|--:|--:|--:|:-:|--:|"
      for i in "${!rescue_layouts[@]}"; do
        rescue_layout $((i + 1)) "${rescue_layouts[$i]}"
      done
      rescue_resumes $((${#rescue_layouts[@]} + 1)) "$rescue_resumed"
      echo
      echo "A $(size_label "$rescue_size") disk image served by the failing medium" \
        "(tests/medium) with sectors of the size each layout names; a bad sector" \
        "answers EIO after $rescue_delay_ms ms, a good one at once, through the" \
        "page cache. Destinations on tmpfs. ferrix: \`ferrix SRC DST -map MAP" \
        "-sector SECTOR\`, with \`-retries 1\` for the second run. ddrescue:" \
        "\`ddrescue -d -bSECTOR SRC DST MAPFILE\`, with \`-r1\` for the second" \
        "run (a retry pass over what its map marks bad). Two-run jobs: the first" \
        "run stopped with SIGINT at half the wall time of the tool's own whole" \
        "run, then the same command, or the other tool's, on the same mount." \
        "Good bytes recovered: of the good sectors, the bytes that the" \
        "destination holds right. All good data read: when the last good sector" \
        "that the destination lacked before the run was first read in full" \
        "(\"never\": not all were). The map is checked with" \
        "\`ddrescuelog -b SECTOR -l-\`." \
        "$(ddrescue --version | head -n 1); $(uname -sr);" \
        "$(nproc) cores of $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)."
    } | tee "$out_dir/rescue.md"
  )
  echo "Wrote $out_dir/rescue.md" >&2
}
