#!/usr/bin/env bats
# Sources and destinations that are not plain files, or that may not be read
# or written. Each refusal gives its error line and leaves every file as it
# was.

load helpers

fixture() {
  enter_work_directory || return 1
  printf 'abcdefghijklmnopqrst' >in.bin
  sandbox=
}

teardown() {
  if [ -n "$sandbox" ]; then
    chmod -R u+rwx "$sandbox"
    rm -rf "$sandbox"
  fi
}

@test "a directory is neither source nor destination" {
  mkdir dir
  check_cases check_unchanged <<'CASES'
in.bin dir|*** ERROR: Cannot open/create "DIR" !
dir out.bin|*** ERROR: Cannot open "DIR" !
Dir out.bin|*** ERROR: Cannot open "DIR" !
CASES
}

@test "files that may not be read or written are refused, also for root" {
  skip_unless_posix "file modes"
  # Root may read and write whatever the modes say, so the runs drop to
  # nobody in a sandbox of nobody's own.
  # Outside the test's own directory, which nobody may not enter.
  sandbox=$(mktemp -d /tmp/ferrix-modes.XXXXXX)
  cd "$sandbox"
  printf 'abcdefghijklmnopqrst' >in.bin
  printf 'read only' >ro.bin
  printf 'secret' >secret.bin
  mkdir locked
  if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody: "$sandbox"
    export FERRIX_LAUNCHER="setpriv --reuid=nobody --regid=nogroup --clear-groups"
  fi
  chmod 755 "$sandbox"
  chmod 444 ro.bin
  chmod 000 secret.bin
  chmod 555 locked
  run_refused '*** ERROR: Cannot open/create "RO.BIN" !' in.bin ro.bin -d 2
  run_refused '*** ERROR: Cannot open/create "LOCKED/NEW.BIN" !' in.bin locked/new.bin
  run_refused '*** ERROR: Cannot open "SECRET.BIN" !' secret.bin out.bin
  # The same user may copy where the modes allow it.
  run_ferrix in.bin out.bin
  expect_status 0
  expect_lines
  cmp in.bin out.bin
}

@test "a dangling symlink is neither source nor destination, and no target appears" {
  skip_unless_posix "symlinks made with ln"
  ln -s missing.bin dangling.bin
  run_refused '*** ERROR: Cannot open/create "DANGLING.BIN" !' in.bin dangling.bin
  run_refused '*** ERROR: Cannot open "DANGLING.BIN" !' dangling.bin out.bin
}

@test "a FIFO source waits for its writer; a destination without one is refused" {
  skip_unless_posix "FIFOs"
  mkfifo pipe
  export FERRIX_LAUNCHER="timeout 20"
  (sleep 1 && printf abc >pipe) &
  run_ferrix pipe out.bin
  wait
  expect_status 0
  expect_lines
  [ "$(cat out.bin)" = abc ]
  # A writer that comes and goes without a byte leaves nothing to copy.
  (sleep 1 && : >pipe) &
  run_refused "$beyond_end" pipe out2.bin
  wait
  run_refused '*** ERROR: Cannot open/create "PIPE" !' in.bin pipe
}

@test "device files: /dev/null takes the bytes, /dev/full refuses them" {
  skip_unless_posix "device files"
  run_ferrix in.bin /dev/null -d 5
  expect_status 0
  expect_lines
  # Locked by another program, as another run locks its files, a device
  # that keeps no bytes is still taken: runs in parallel share it.
  run flock /dev/null $FERRIX_LAUNCHER "$FERRIX" in.bin /dev/null
  expect_status 0
  expect_lines
  run_refused "$beyond_end" /dev/null out.bin
  # A relative path to a device works as well as the absolute one.
  local full full_name
  full=$(realpath --relative-to=. /dev/full)
  full_name=$(tr a-z A-Z <<<"$full")
  run_refused '*** ERROR: Cannot write "/DEV/FULL" !' in.bin /dev/full
  run_refused "*** ERROR: Cannot write \"$full_name\" !" in.bin "$full" -d 100
}
