# A destination that reaches the file-size limit of the process (ulimit -f)
# is a failed write: the run ends with its error line and exit code 1, never
# killed by SIGXFSZ, and the lines printed before the failure are not lost.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  skip_unless_posix "the file-size limit is a POSIX resource limit"
  make_pattern src.bin 200000
  perl -e 'print map { chr((7 * $_ + 3) % 256) } 0 .. 49999' >old.bin
}

# run_limited BLOCKS ARGS...: runs the program under ulimit -f BLOCKS
# (1024-byte blocks), in a subshell so that the limit stays there.
run_limited() {
  local blocks=$1
  shift
  (
    ulimit -f "$blocks"
    run_ferrix "$@"
    echo "$status" >"$BATS_TEST_TMPDIR/status"
  )
  status=$(<"$BATS_TEST_TMPDIR/status")
}

@test "a copy, a gap fill and an in-place write past the limit end with the write error" {
  local warning='*** Warning: Length shortend to source size minus source offset !'
  local error='*** ERROR: Cannot write "DST.BIN" !'
  # Each case: the destination's start (none or old.bin), the arguments, the
  # expected destination as pieces "FILE:OFFSET:LENGTH", or "gap": zero
  # bytes up to the limit at most (an allocated gap fails whole, a written
  # one when it reaches the limit), and whether the warning comes first.
  local case start args pieces warned piece file offset length
  for case in 'none|-l 300000|src.bin:0:40960|yes' \
    'none||src.bin:0:40960|no' \
    'none|-d 100000 -l 10|gap|no' \
    'old.bin|-d 45000 -l 100|old.bin:0:50000|no' \
    'old.bin|-d 40000 -s 7|old.bin:0:40000 src.bin:7:960 old.bin:40960:9040|no'; do
    IFS='|' read -r start args pieces warned <<<"$case"
    rm -f dst.bin
    [ "$start" = none ] || cp "$start" dst.bin
    # shellcheck disable=SC2086
    run_limited 40 src.bin dst.bin $args
    expect_status 1 || { echo "case $case"; return 1; }
    if [ "$warned" = yes ]; then
      expect_lines "$warning" "$error" || { echo "case $case"; return 1; }
    else
      expect_lines "$error" || { echo "case $case"; return 1; }
    fi
    [ ! -s stderr ] || { echo "case $case: $(cat stderr)"; return 1; }
    if [ "$pieces" = gap ]; then
      local size
      size=$(stat -c %s dst.bin)
      { [ "$size" -le 40960 ] && cmp -n "$size" dst.bin /dev/zero; } ||
        { echo "case $case: $size bytes"; return 1; }
      continue
    fi
    # shellcheck disable=SC2086 # the pieces are words
    expect_pieces dst.bin $pieces || { echo "case $case"; return 1; }
  done
}
