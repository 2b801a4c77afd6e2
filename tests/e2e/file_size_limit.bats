# A destination that reaches the file-size limit of the process (ulimit -f)
# is a failed write: the run ends with its error line and exit code 1, never
# killed by SIGXFSZ, and the lines printed before the failure are not lost.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  skip_unless_posix "the file-size limit is a POSIX resource limit"
  make_pattern src.bin 200000
  make_other_pattern old.bin 50000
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

# check_limited START ARGS PIECES WARNED: runs "src.bin dst.bin ARGS" under a
# limit of 40 KiB on a destination that starts as START (none or old.bin).
# PIECES are the expected destination's pieces, or "gap": zero bytes up to
# the limit at most (an allocated gap fails whole, a written one when it
# reaches the limit); WARNED says whether the warning comes first.
check_limited() {
  rm -f dst.bin
  [ "$1" = none ] || cp "$1" dst.bin
  # shellcheck disable=SC2086
  run_limited 40 src.bin dst.bin $2
  expect_status 1
  if [ "$4" = yes ]; then
    expect_lines "$shortened" "$write_error"
  else
    expect_lines "$write_error"
  fi
  expect_lines_in stderr 'ferrix: "DST.BIN": File too large'
  if [ "$3" = gap ]; then
    local size
    size=$(stat -c %s dst.bin)
    [ "$size" -le 40960 ] || { echo "$size bytes"; return 1; }
    cmp -n "$size" dst.bin /dev/zero
  else
    # shellcheck disable=SC2086 # the pieces are words
    expect_pieces dst.bin $3
  fi
}

@test "a copy, a gap fill and an in-place write past the limit end with the write error" {
  write_error='*** ERROR: Cannot write "DST.BIN" !'
  check_cases check_limited <<'CASES'
none|-l 300000|src.bin:0:40960|yes
none||src.bin:0:40960|no
none|-d 100000 -l 10|gap|no
old.bin|-d 45000 -l 100|old.bin:0:50000|no
old.bin|-d 40000 -s 7|old.bin:0:40000 src.bin:7:960 old.bin:40960:9040|no
CASES
}
