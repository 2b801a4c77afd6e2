# The image jobs of bench/run, sourced by it: sparse disk images and
# clones, ferrix side by side with cp and with dd conv=sparse,notrunc (which
# seeks over the blocks of zeros it reads instead of writing them), each
# tool once a round in a new order (interleaved). Per job: the median wall
# time of each tool, the paired ratios of the peers' times to ferrix's, and
# the room that one run of each took: the destination's allocated bytes, or
# on the file systems that share blocks, what the file system's use grew by.
# Before timing, each tool's result is compared with the expected bytes.
# Writes images.md.
#
# Uses from bench/run: top, FERRIX, smoke, out_dir, mib, rounds, tmpfs_work,
# disk_work, disk_type, size_label, run_line, interleaved, summarise.

gib=$((1024 * mib))
# The sparse image (two runs of 4 KiB of data), the image of many runs of
# data, and the file cloned.
if $smoke; then
  image_size=$((64 * mib))
  runs_image_size=$((32 * mib))
  runs_count=4
  runs_data=$((32 * 1024))
  clone_size=$((4 * mib))
else
  image_size=$((8 * gib))
  runs_image_size=$((4 * gib))
  runs_count=64
  runs_data=$mib
  clone_size=$gib
fi
far_gap=107374182400

# The bytes that the file has allocated.
allocated() {
  stat -c '%b %B' "$1" | awk '{ print $1 * $2 }'
}

# The bytes in use on the file system that holds the directory $1, once the
# file system has settled what it holds.
used_bytes() {
  sync -f "$1"
  df -B1 --output=used "$1" | tail -n 1 | tr -d ' '
}

# expect_same EXPECTED FILE: both hold the same bytes; read where either
# holds data only, so that images of gigabytes compare in a moment.
expect_same() {
  perl "$top/tests/e2e/layouts.pl" compare "$1" "$2" || {
    echo "bench/run: $2 is not the copy it should be" >&2
    exit 1
  }
}

# make_image FILE SIZE DATA RUNS: a sparse FILE of SIZE bytes holding RUNS
# runs of DATA bytes of random data, spread evenly, the first at byte 0.
make_image() {
  local i
  rm -f "$1"
  truncate -s "$2" "$1"
  for ((i = 0; i < $4; i++)); do
    head -c "$3" /dev/urandom |
      dd of="$1" bs=1M oflag=seek_bytes seek=$((i * ($2 / $4))) conv=notrunc \
        status=none iflag=fullblock
  done
}

# The three tools' commands for copying $1 into $2 whole.
ferrix_copy() { echo "./ferrix $1 $2"; }
cp_copy() { echo "cp $1 $2"; }
dd_copy() { echo "dd if=$1 of=$2 bs=1M conv=sparse,notrunc status=none"; }

# image_job LABEL PREPARE SOURCE DEST SPACE: times the three tools copying
# SOURCE whole into DEST here, PREPARE run before each; then runs each once
# more, checks its copy, and notes its room: "file", DEST's allocated
# bytes, or "used", the file system's growth. Appends a row to the table.
image_job() {
  local label=$1 prepare=$2 source=$3 dest=$4 space=$5 tool line
  echo "Timing the image job: $label ..." >&2
  local -a commands=(
    "$(ferrix_copy "$source" "$dest")"
    "$(cp_copy "$source" "$dest")"
    "$(dd_copy "$source" "$dest")"
  )
  local -a room=()
  local before
  for line in "${commands[@]}"; do
    bash -c "$prepare"
    [ "$space" = file ] || before=$(used_bytes .)
    run_line "$line"
    expect_same "$source" "$dest"
    if [ "$space" = used ]; then
      room+=($(($(used_bytes .) - before)))
    else
      room+=("$(allocated "$dest")")
    fi
  done
  interleaved "$rounds" -N --prepare "$prepare" -- "${commands[@]}" |
    summarise | image_row "$label" "${room[@]}" >>"$image_table"
}

# image_row LABEL ROOM...: one row of the table from summarise's lines.
image_row() {
  local label=$1
  shift
  awk -F '\t' -v label="$label" -v rooms="$*" '
    function ratio(i) {
      return sprintf("**%.2f** (%.2f-%.2f)", $i, $(i + 1), $(i + 2))
    }
    function room(bytes) {
      if (bytes < 1048576) return sprintf("%.0f KiB", bytes / 1024)
      return sprintf("%.1f MiB", bytes / 1048576)
    }
    NR == 1 {
      n = split(rooms, r, " ")
      printf "| %s | %.3f | %.3f | %.3f |", label, $1, $2, $3
      for (i = 1; i <= n; i++) printf " %s |", room(r[i])
      printf " %s | %s |\n", ratio(4), ratio(7)
    }'
}

# mount_clone_fs KIND DIR: mounts a file system of that kind that shares
# blocks (xfs, btrfs) on a loop device over a sparse image in disk_dir;
# prints why not and fails where it cannot.
mount_clone_fs() {
  local kind=$1 dir=$2 image=$2.img
  local -a mkfs=("mkfs.$kind" -q)
  [ "$kind" = xfs ] && mkfs+=(-m reflink=1)
  [ "$(id -u)" -eq 0 ] || {
    echo "mounting needs root"
    return 1
  }
  command -v "mkfs.$kind" >/dev/null || {
    echo "mkfs.$kind is missing"
    return 1
  }
  truncate -s $((4 * clone_size < 300 * mib ? 300 * mib : 4 * clone_size)) "$image"
  "${mkfs[@]}" "$image" >/dev/null 2>&1 || {
    echo "mkfs.$kind failed"
    return 1
  }
  mkdir -p "$dir"
  mount -o loop "$image" "$dir" 2>&1
}

image_jobs() {
  image_table=$out_dir/images.md.rows
  : >"$image_table"
  local image_label_text runs_label_text
  image_label_text="$(size_label "$image_size") image, 8 KiB of data"
  runs_label_text="$(size_label "$runs_image_size") image, $(size_label $((runs_data * runs_count))) of data in $runs_count runs"

  (
    cd "$tmpfs_work"
    cp "$FERRIX" ferrix
    make_image image.src "$image_size" 4096 2
    image_job "tmpfs: $image_label_text, into a new file" "rm -f new.dst" \
      image.src new.dst file
    rm -f image.src new.dst
  )
  (
    cd "$disk_work"
    cp "$FERRIX" ferrix
    make_image image.src "$image_size" 4096 2
    # An existing destination whose every block is allocated, made anew
    # before each run; its bytes are zeros, so that dd's copy, which keeps
    # the old bytes where the image has holes, is exact too.
    image_job "$disk_type: $image_label_text, over an existing file of $(size_label "$image_size"), all allocated" \
      "fallocate -l $image_size over.dst" image.src over.dst file
    rm -f image.src over.dst
    make_image runs.src "$runs_image_size" "$runs_data" "$runs_count"
    image_job "$disk_type: $runs_label_text, into a new file" "rm -f new.dst" \
      runs.src new.dst file
    rm -f runs.src new.dst
  )
  local kind
  for kind in btrfs xfs; do
    (
      local dir=$disk_work/$kind reason
      trap 'mountpoint -q "$dir" && umount "$dir"; rm -f "$dir.img"' EXIT
      if ! reason=$(mount_clone_fs "$kind" "$dir"); then
        echo "Image job on $kind skipped: $reason" >&2
        exit 0
      fi
      cd "$dir"
      cp "$FERRIX" ferrix
      head -c "$clone_size" /dev/urandom >clone.src
      image_job "$kind: $(size_label "$clone_size") of random data, into a new file" \
        "rm -f new.dst" clone.src new.dst used
      cd /
    )
  done
  (
    cd "$tmpfs_work"
    head -c 4096 /dev/urandom >patch.src
    far_job
  )
  {
    echo "| image job | ferrix, s | cp, s | dd, s | ferrix, room | cp, room | dd, room | cp / ferrix | dd / ferrix |"
    echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|"
    cat "$image_table"
    echo
    echo "Median wall-clock seconds of $rounds rounds after a warm-up round;" \
      "the ratios are the medians of the per-round ratios of the peer's time" \
      "to ferrix's (above 1: ferrix is faster), with their quartiles. Room:" \
      "the destination's allocated bytes after one run, or on btrfs and XFS" \
      "what the file system's use grew by. cp: \`cp SRC DST\`; dd:" \
      "\`dd if=SRC of=DST bs=1M conv=sparse,notrunc\`;" \
      "$(cp --version | head -n 1), $(uname -sr)."
  } | tee "$out_dir/images.md"
  rm -f "$image_table"
}

# 4 KiB 100 GiB past the end of a new file: ferrix -d against dd seek=,
# which cp cannot do. Its row leaves cp's columns empty.
far_job() {
  local ferrix_far="./ferrix patch.src far.dst -d $far_gap"
  local dd_far="dd if=patch.src of=far.dst bs=1M oflag=seek_bytes seek=$far_gap conv=sparse,notrunc status=none"
  echo "Timing the image job: 4 KiB at 100 GiB into a new file ..." >&2
  local -a room=()
  rm -f far.dst
  run_line "$dd_far"
  mv far.dst far.expected
  local line
  for line in "$ferrix_far" "$dd_far"; do
    rm -f far.dst
    run_line "$line"
    expect_same far.expected far.dst
    room+=("$(allocated far.dst)")
  done
  rm -f far.expected
  interleaved "$rounds" -N --prepare "rm -f far.dst" -- "$ferrix_far" "$dd_far" |
    summarise | awk -F '\t' -v f="${room[0]}" -v d="${room[1]}" 'NR == 1 {
      printf "| tmpfs: 4 KiB at 100 GiB (-d 100G) into a new file | %.3f | - | %.3f | %.0f KiB | - | %.0f KiB | - | **%.2f** (%.2f-%.2f) |\n",
        $1, $2, f / 1024, d / 1024, $3, $4, $5
    }' >>"$image_table"
}
