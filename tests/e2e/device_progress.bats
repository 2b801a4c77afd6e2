# -progress onto a slow disk: the rate shown and the time left follow what
# the disk has taken, not what a cache in front of it took, and the last
# line comes as the disk is done, not long before the run ends. The disk is
# a loop device over the failing medium, which takes its writes at a rate
# it is given.
# Neighbours: the progress line itself in progress.bats, the final flush of
# a device in write_durability.bats.

load helpers
load medium

# The medium's rate, and the bytes written: two seconds' worth.
medium_rate=2097152
size=4194304

fixture() {
  make_pattern image.bin "$size"
  head -c "$size" /dev/urandom >new.bin
}

@test "onto a slow disk the rate shown is the disk's, and the last line comes as the disk is done" {
  mount_medium --image="$BATS_TEST_TMPDIR/image.bin" --write-rate="$medium_rate"
  attach_medium 512
  # Every line of standard error with the time it came, then the time of
  # the run's end.
  set -o pipefail
  {
    "$FERRIX" new.bin "$medium_device" -progress 2>&1 >/dev/null |
      while IFS=$'\r' read -r line; do echo "$EPOCHREALTIME $line"; done
    echo "$? $EPOCHREALTIME end"
  } >timed.txt
  set +o pipefail
  cat timed.txt
  local last end status
  last=$(grep " of $size bytes " timed.txt | tail -n 1)
  read -r status end _ < <(tail -n 1 timed.txt)
  [ "$status" -eq 0 ]
  [[ $last == *"$size of $size bytes (100%), "* ]]
  # The rate shown, in KiB/s, is the medium's or a little below it: the run
  # also starts and ends.
  local shown
  shown=$(sed -E 's/.* ([0-9]+\.[0-9]) MiB\/s.*/\1/' <<<"$last")
  shown=$(awk -v mib="$shown" 'BEGIN { print int(mib * 1024) }')
  [ "$shown" -le $((medium_rate * 11 / 10 / 1024)) ]
  [ "$shown" -ge $((medium_rate * 8 / 10 / 1024)) ]
  # Within a second of the end.
  awk -v last="${last%% *}" -v end="$end" 'BEGIN { exit !(end - last < 1) }'
  expect_pieces "$medium_device" new.bin
}
