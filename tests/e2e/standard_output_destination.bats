#!/usr/bin/env bats
# A destination that is the file or pipe standard output writes to would take
# the program's own lines among its bytes: it is refused as the open fails,
# whatever name it goes by, and nothing of the source is written. With
# -progress the same holds for standard error, where the progress goes.

load helpers

setup() {
  skip_unless_posix "names standard output as /dev/stdout and /proc/self/fd/1"
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern k1.bin 1000
}

# The lines of a refused run, the warning first where -l asks for too much.
refused_lines() {
  printf '%s\r\n' "$shortened" "*** ERROR: Cannot open/create \"$1\" !"
}

@test "standard output redirected to a file is refused as destination" {
  local name
  for name in /dev/stdout /proc/self/fd/1 /dev/fd/1; do
    status=0
    $FERRIX_LAUNCHER "$FERRIX" k1.bin "$name" -l 2000 >so.bin || status=$?
    expect_status 1
    refused_lines "$(tr a-z A-Z <<<"$name")" >expected
    cmp expected so.bin || { od -c so.bin | head; return 1; }
  done
}

@test "a file that standard output appends to is refused under its own name" {
  printf 'kept' >so.bin
  status=0
  $FERRIX_LAUNCHER "$FERRIX" k1.bin so.bin -l 2000 >>so.bin || status=$?
  expect_status 1
  { printf 'kept'; refused_lines SO.BIN; } >expected
  cmp expected so.bin || { od -c so.bin | head; return 1; }
}

@test "standard output into a pipe is refused as destination" {
  # The pipeline's status is cat's; the program's own is in PIPESTATUS.
  $FERRIX_LAUNCHER "$FERRIX" k1.bin /dev/stdout -l 2000 | cat >piped
  status=${PIPESTATUS[0]}
  expect_status 1
  refused_lines /DEV/STDOUT >expected
  cmp expected piped || { od -c piped | head; return 1; }
}

@test "with -progress, standard error's file is refused as destination" {
  status=0
  $FERRIX_LAUNCHER "$FERRIX" k1.bin /dev/stderr -progress >stdout 2>se.bin ||
    status=$?
  expect_status 1
  expect_lines '*** ERROR: Cannot open/create "/DEV/STDERR" !'
  # Only the reason, written to standard error as such.
  expect_lines_in se.bin \
    'ferrix: "/dev/stderr": standard error'"'"'s file, where -progress writes'
}

@test "a terminal, the null device or another file is still written" {
  status=0
  $FERRIX_LAUNCHER "$FERRIX" k1.bin /dev/stdout -l 10 >/dev/null || status=$?
  expect_status 0
  # Without -progress nothing is written to standard error, here a file of
  # its own, which is then an ordinary destination.
  status=0
  $FERRIX_LAUNCHER "$FERRIX" k1.bin /dev/stderr -l 4 >stdout 2>err.bin || status=$?
  expect_status 0
  expect_lines
  expect_hex err.bin 00010203
  command -v script >/dev/null || skip "script (util-linux) is not installed"
  status=0
  script -qfec "$FERRIX_LAUNCHER $FERRIX k1.bin /dev/stdout -s 65 -l 4" \
    /dev/null </dev/null >terminal || status=$?
  expect_status 0
  [ "$(cat terminal)" = ABCD ] || { od -c terminal; return 1; }
}
