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

# check_limited START ARGS PIECES WARNED: runs "src.bin dst.bin ARGS" under a
# limit of 40 KiB on a destination that starts as START (none or old.bin).
# PIECES are the expected destination's pieces (none: empty); WARNED says
# whether the warning comes first.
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
  expect_lines_in stderr 'ferrix: "dst.bin": File too large'
  # shellcheck disable=SC2086 # the pieces are words
  expect_pieces dst.bin $3
}

# A gap that cannot be made, or a first write that fails behind it, leaves
# the destination at the size it had: a file the run made is empty.
@test "a copy, a gap and an in-place write past the limit end with the write error" {
  write_error='*** ERROR: Cannot write "DST.BIN" !'
  check_cases check_limited <<'CASES'
none|-l 300000|src.bin:0:40960|yes
none||src.bin:0:40960|no
none|-d 100000 -l 10||no
none|-d 40960 -l 10||no
none|-d 30000 -l 20000|zeros:30000 src.bin:0:10960|no
old.bin|-d 60000 -l 10|old.bin|no
old.bin|-d 45000 -l 100|old.bin:0:50000|no
old.bin|-d 40000 -s 7|old.bin:0:40000 src.bin:7:960 old.bin:40960:9040|no
CASES
}
