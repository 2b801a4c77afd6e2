# The device jobs of bench/run, sourced by it: an image of the big size onto
# a loop device and off it into a file, the loop device over a file in
# /dev/shm (memory: the device is not the limit, the program is) and over a
# file on the root file system, against dd with direct I/O as image writers
# run it, dd bs=1M and cp, each ending with the device's bytes on the device
# where the tool can say so (conv=fsync; cp is timed alone and followed by
# sync -d). Off the device, the device's cached pages are dropped before
# every command, so that each reads the device. Then a medium slowed to a
# known rate (the failing medium of the tests with --write-rate), a loop
# device over it written with -progress: the rate the last line shows
# against the medium's, and the time from that line to the end of the run.
# Needs root, losetup and blockdev; the slowed medium needs FUSE and the
# failing medium (see rescue.bash). Writes devices.md.
#
# Uses from bench/run: FERRIX, smoke, out_dir, mib, big, big_label, rounds,
# tmpfs_work, disk_work, disk_type, interleaved, summarise; from rescue.bash:
# rescue_medium.

# The commands onto the device $1 from big.src: ferrix first, so that the
# ratios summarise gives are of each other to it.
onto_device_commands() {
  echo "./ferrix big.src $1"
  echo "dd if=big.src of=$1 bs=4M oflag=direct conv=fsync status=none"
  echo "dd if=big.src of=$1 bs=1M conv=fsync status=none"
  echo "cp big.src $1"
  echo "cp big.src $1 && sync -d $1"
}

# The commands off the device $1 into off.dst.
off_device_commands() {
  echo "./ferrix $1 off.dst"
  echo "dd if=$1 of=off.dst bs=4M iflag=direct status=none"
  echo "dd if=$1 of=off.dst bs=1M status=none"
  echo "cp $1 off.dst"
}

# Times the commands of $1 (onto or off) for the device $2 in the current
# directory and prints the table's row, labelled $3: the median seconds of
# each, then the paired ratios of ferrix's time to each other's, as median
# (first quartile to third); below 1 ferrix is faster.
device_row() {
  local -a commands
  mapfile -t commands < <("${1}_device_commands" "$2")
  local prepare="blockdev --flushbufs $2"
  [ "$1" = onto ] || prepare="rm -f off.dst && $prepare"
  interleaved "$rounds" -S bash --prepare "$prepare" -- "${commands[@]}" |
    summarise | awk -F '\t' -v label="$3" -v tools="${#commands[@]}" '
      function inverse(m, q1, q3) {
        return sprintf("**%.2f** (%.2f-%.2f)", 1 / m, 1 / q3, 1 / q1)
      }
      NR == 1 {
        printf "| %s |", label
        for (i = 1; i <= tools; i++) printf " %.2f |", $i
        if (tools == 4) printf " - |"
        for (i = tools + 1; i < tools + 3 * (tools - 1); i += 3) {
          printf " %s |", inverse($i, $(i + 1), $(i + 2))
        }
        if (tools == 4) printf " - |"
        print ""
      }'
}

# The rows of both jobs for a loop device over $1/device.img, the source
# and the file off the device in $1, labelled $2.
loop_rows() {
  local loop
  if ! loop=$(cd "$1" && truncate -s "$big" device.img &&
    losetup --show -f device.img 2>/dev/null); then
    echo "Device job: no loop device can be made here; left out" >&2
    return
  fi
  cp "$FERRIX" "$1/ferrix"
  [ -f "$1/big.src" ] || head -c "$big" /dev/urandom >"$1/big.src"
  # The jobs are byte-exact: make sure before timing them.
  (cd "$1" && ./ferrix big.src "$loop" && cmp -n "$big" big.src "$loop" &&
    ./ferrix "$loop" off.dst && cmp big.src off.dst) >&2 || {
    echo "Device job: ferrix did not copy the image exactly" >&2
    losetup -d "$loop"
    return 1
  }
  echo "Timing $big_label onto a loop device over $2 ..." >&2
  onto_rows+=("$(cd "$1" && device_row onto "$loop" "$2")")
  echo "Timing $big_label off a loop device over $2 ..." >&2
  off_rows+=("$(cd "$1" && device_row off "$loop" "$2")")
  losetup -d "$loop"
  rm -f "$1/device.img" "$1/off.dst"
}

# Writes $slow_size bytes with -progress onto a loop device over the
# failing medium taking $slow_rate bytes a second, $1 times; prints a row
# per run: the rate the last line shows, the medium's, their ratio, and
# the seconds from the last line to the end of the run.
slowed_rows() {
  local work run
  work=$(mktemp -d /dev/shm/ferrix-slow.XXXXXX)
  (
    trap 'losetup -j "$work/mnt/disk.img" -O NAME -n | xargs -r -n 1 losetup -d
      mountpoint -q "$work/mnt" && umount -l "$work/mnt"; rm -rf "$work"' EXIT
    cd "$work" || exit 1
    mkdir mnt
    head -c "$slow_size" /dev/zero >disk.src
    head -c "$slow_size" /dev/urandom >new.src
    if ! "$medium" --image="$PWD/disk.src" --write-rate="$slow_rate" \
      "$PWD/mnt" 2>mount.err; then
      echo "Slowed medium skipped: FUSE cannot be mounted here: $(head -n 1 mount.err)" >&2
      exit 0
    fi
    local loop
    loop=$(losetup --show -f mnt/disk.img) || exit 0
    for ((run = 0; run < $1; run++)); do
      {
        "$FERRIX" new.src "$loop" -progress 2>&1 >/dev/null |
          while IFS=$'\r' read -r line; do echo "$EPOCHREALTIME $line"; done
        echo "$EPOCHREALTIME end"
      } >timed.txt
      awk -v rate="$slow_rate" '
        / end$/ { end = $1; next }
        / bytes \(/ { last = $1; shown = $0; lines++ }
        END {
          sub(/ MiB\/s.*/, "", shown)
          sub(/.* /, "", shown)
          printf "| %d | %.1f | %.1f | **%.2f** | **%.2f** |\n", lines,
            shown, rate / 1048576, shown * 1048576 / rate, end - last
        }' timed.txt
    done
    losetup -d "$loop"
  )
}

device_jobs() {
  local onto_rows=() off_rows=()
  if $smoke; then
    echo "Device jobs: left out of a smoke run" >&2
    return
  fi
  loop_rows "$tmpfs_work" "a file in /dev/shm"
  loop_rows "$disk_work" "a file on $disk_type"
  local slowed=()
  slow_rate=$((16 * mib))
  slow_size=$((256 * mib))
  if rescue_medium; then
    echo "Writing $(size_label "$slow_size") onto a medium of" \
      "$(size_label "$slow_rate")/s ..." >&2
    mapfile -t slowed < <(slowed_rows 3)
  fi
  {
    echo
    echo "| $big_label onto a loop device over, wall s | ferrix | dd bs=4M oflag=direct conv=fsync | dd bs=1M conv=fsync | cp | cp + sync | ferrix / dd-direct | ferrix / dd-1M | ferrix / cp | ferrix / (cp + sync) |"
    echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
    printf '%s\n' "${onto_rows[@]}"
    echo
    echo "| $big_label off a loop device over, wall s | ferrix | dd bs=4M iflag=direct | dd bs=1M | cp | - | ferrix / dd-direct | ferrix / dd-1M | ferrix / cp | - |"
    echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
    printf '%s\n' "${off_rows[@]}"
    if [ "${#slowed[@]}" -gt 0 ]; then
      echo
      echo "| -progress onto a slowed medium | lines | shown, MiB/s | medium, MiB/s | shown / medium | s from the last line to the end |"
      echo "|---|--:|--:|--:|--:|--:|"
      printf '%s\n' "${slowed[@]}"
    fi
  } | tee "$out_dir/devices.md"
}
