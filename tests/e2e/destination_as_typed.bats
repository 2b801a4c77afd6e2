#!/usr/bin/env bats
# Where the file system tells case apart, the destination is the name as
# typed: it is opened under exactly that name and created under it when
# missing. An entry that differs only in case, whoever owns it, never
# receives the bytes and stays as it was.

load helpers

setup() {
  skip_unless_posix "Windows file systems ignore case; names are upper-cased"
  enter_work_directory || return 1
  printf 'abcdefghij' >in.bin
}

# check_created NAME: copying into NAME creates a file of exactly that name,
# and every other entry stays as it was.
check_created() {
  snapshot >"$BATS_TEST_TMPDIR/before"
  run_ferrix in.bin "$1" -l 4
  expect_status 0
  expect_lines
  expect_hex "$1" 61626364
  rm "$1"
  snapshot >"$BATS_TEST_TMPDIR/after"
  diff "$BATS_TEST_TMPDIR/before" "$BATS_TEST_TMPDIR/after"
}

# Entries of every kind whose names differ from the typed ones only in case.
make_entries() {
  mkdir DIR Sub
  ln -s nowhere LINK
  ln -s LOOP2 LOOP1
  ln -s LOOP1 LOOP2
  mkfifo PIPE
  perl -MSocket -e 'socket(S, PF_UNIX, SOCK_STREAM, 0) && bind(S, pack_sockaddr_un("SOCK")) or die "$!\n"'
  printf 'theirs' >PART2.BIN
  printf 'x' >Twin
  printf 'y' >tWIN
  # A FIFO without a partner must not hold the run.
  export FERRIX_LAUNCHER="timeout 20"
}

@test "a destination is created under the name as typed beside entries in another case" {
  make_entries
  check_cases check_created <<'CASES'
dir
Dir
link
loop1
pipe
sock
part2.bin
twin
sub
CASES
}

@test "a destination typed as it stands is refused where it is no file" {
  make_entries
  # A directory in the path is taken as typed too: "sub" is not "Sub".
  check_cases check_unchanged <<'CASES'
in.bin DIR|*** ERROR: Cannot open/create "DIR" !
in.bin LINK|*** ERROR: Cannot open/create "LINK" !
in.bin LOOP1 -d 3|*** ERROR: Cannot open/create "LOOP1" !
in.bin PIPE|*** ERROR: Cannot open/create "PIPE" !
in.bin SOCK|*** ERROR: Cannot open/create "SOCK" !
in.bin Sub/../DIR|*** ERROR: Cannot open/create "SUB/../DIR" !
in.bin sub/new.bin|*** ERROR: Cannot open/create "SUB/NEW.BIN" !
CASES
}

@test "a device is written under the name as typed, and a name in another case is a new file" {
  mknod FULL c 1 7 2>/dev/null && mknod NULL c 1 3 ||
    skip "device nodes cannot be made here"
  run_refused '*** ERROR: Cannot write "FULL" !' in.bin FULL -d 4
  run_ferrix in.bin NULL
  expect_status 0
  expect_lines
  run_ferrix in.bin full -l 3
  expect_status 0
  expect_lines
  [ -f full ] && [ -c FULL ]
  expect_hex full 616263
}

@test "in a shared directory, another user's file in another case never receives the data" {
  [ "$(id -u)" = 0 ] || skip "a second user needs root to switch to it"
  command -v setpriv >/dev/null || skip "setpriv (util-linux) is not installed"
  id nobody >/dev/null 2>&1 || skip "there is no user nobody"
  # A directory that everyone may write to, where each owns what they make,
  # as /tmp is; the test's own directory is closed to other users.
  local shared
  shared=$(mktemp -d /tmp/ferrix-shared.XXXXXX)
  chmod 1777 "$shared"
  setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
    sh -c 'umask 022 && printf theirs >"$1/OUT.BIN"' sh "$shared" || {
    rm -rf "$shared"
    skip "the user nobody cannot write to $shared"
  }
  printf 'secret' >secret
  run_ferrix secret "$shared/out.bin"
  local out theirs owner
  out=$(cat "$shared/out.bin" 2>&1)
  theirs=$(cat "$shared/OUT.BIN")
  owner=$(stat -c %U "$shared/OUT.BIN")
  rm -rf "$shared"
  expect_status 0
  expect_lines
  [ "$out" = secret ] || { echo "out.bin: $out"; return 1; }
  [ "$theirs" = theirs ] || { echo "OUT.BIN now holds: $theirs"; return 1; }
  [ "$owner" = nobody ]
}
