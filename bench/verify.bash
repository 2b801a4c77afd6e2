# The verify job of bench/run, sourced by it: what -verify costs a dense
# copy of the big source, against the copy without it, the copy followed by
# one read of the range from the medium (dd with direct I/O, which writes
# the cached pages out first but leaves them in the disk's own cache), the
# same with the destination synced before, as -verify syncs it, and the copy
# followed by cmp of source and destination, the way people verify by hand.
# Into a file
# on tmpfs, a file on the root file system, and a loop device over a file
# there; the loop device needs root and losetup, and is left out of a smoke
# run. Rounds interleaved as the copy jobs are. Writes verify.md.
#
# Uses from bench/run: FERRIX, smoke, out_dir, mib, big, big_label, rounds,
# tmpfs_work, disk_work, disk_type, interleaved, summarise.

# The five commands for the destination $1, the -verify run first, so that
# the ratios summarise gives are of each other to it.
verify_commands() {
  local copy="./ferrix big.src $1"
  local read="dd if=$1 of=/dev/null bs=1M count=$big iflag=direct,count_bytes status=none"
  echo "$copy -verify"
  echo "$copy"
  echo "$copy && $read"
  echo "$copy && sync -d $1 && $read"
  echo "$copy && cmp -n $big big.src $1"
}

# Times the five commands for the destination $1 in the current directory
# and prints the table's row for it, labelled $2: the median seconds of
# each, then the paired ratios of -verify to the copy and a read, to the
# copy, a sync and a read, and to the copy and cmp, as median (first
# quartile to third).
verify_row() {
  local -a commands
  mapfile -t commands < <(verify_commands "$1")
  interleaved "$rounds" -S bash -- "${commands[@]}" | summarise |
    awk -F '\t' -v label="$2" '
      # The ratio of -verify to another, from the other over -verify.
      function inverse(m, q1, q3) {
        return sprintf("**%.2f** (%.2f-%.2f)", 1 / m, 1 / q3, 1 / q1)
      }
      NR == 1 {
        printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %s | %s | %s |\n",
          label, $2, $1, $3, $4, $5, inverse($9, $10, $11),
          inverse($12, $13, $14), inverse($15, $16, $17)
      }'
}

verify_jobs() {
  local rows=() loop
  echo "Timing -verify into a file on tmpfs ..." >&2
  rows+=("$(cd "$tmpfs_work" && verify_row verify.dst tmpfs)")
  echo "Timing -verify into a file on $disk_type ..." >&2
  rows+=("$(cd "$disk_work" && verify_row verify.dst "$disk_type")")
  if $smoke; then
    echo "Verify job: the loop device is left out of a smoke run" >&2
  elif ! loop=$(cd "$disk_work" && truncate -s "$big" loop.img &&
    losetup --show -f loop.img 2>/dev/null); then
    echo "Verify job: no loop device can be made here; left out" >&2
  else
    echo "Timing -verify onto a loop device over $disk_type ..." >&2
    rows+=("$(cd "$disk_work" && verify_row "$loop" "loop device on $disk_type")")
    losetup -d "$loop"
  fi
  {
    echo
    echo "| $big_label dense copy with -verify, wall s | copy | -verify | copy + direct read | copy + sync + direct read | copy + cmp | -verify / (copy + read) | -verify / (copy + sync + read) | -verify / (copy + cmp) |"
    echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|"
    printf '%s\n' "${rows[@]}"
  } | tee "$out_dir/verify.md"
}
