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

# The listing of the directory without the entry named $1.
snapshot_without() {
  snapshot | grep -v -e "^\./$1 " -e "  \./$1\$"
}

@test "a destination is created under the name as typed beside entries in another case" {
  mkdir DIR Sub
  ln -s nowhere LINK
  mkfifo PIPE
  perl -MSocket -e 'socket(S, PF_UNIX, SOCK_STREAM, 0) && bind(S, pack_sockaddr_un("SOCK")) or die "$!\n"'
  printf 'theirs' >PART2.BIN
  printf 'x' >Twin
  printf 'y' >tWIN
  # A FIFO without a partner must not hold the run.
  export FERRIX_LAUNCHER="timeout 20"
  local name
  for name in dir Dir link pipe sock part2.bin twin sub; do
    snapshot >"$BATS_TEST_TMPDIR/before"
    run_ferrix in.bin "$name" -l 4
    expect_status 0 || { echo "destination: $name"; return 1; }
    expect_lines || { echo "destination: $name"; return 1; }
    expect_hex "$name" 61626364 || { echo "destination: $name"; return 1; }
    snapshot_without "$name" >"$BATS_TEST_TMPDIR/after"
    diff "$BATS_TEST_TMPDIR/before" "$BATS_TEST_TMPDIR/after" ||
      { echo "destination: $name"; return 1; }
    rm "$name"
  done
}

@test "a destination typed as it stands is refused where it is no file" {
  mkdir DIR Sub
  ln -s nowhere LINK
  ln -s LOOP2 LOOP1
  ln -s LOOP1 LOOP2
  mkfifo PIPE
  perl -MSocket -e 'socket(S, PF_UNIX, SOCK_STREAM, 0) && bind(S, pack_sockaddr_un("SOCK")) or die "$!\n"'
  export FERRIX_LAUNCHER="timeout 20"
  local dest
  # A directory in the path is taken as typed too: "sub" is not "Sub".
  for dest in DIR LINK LOOP1 PIPE SOCK Sub/../DIR sub/new.bin; do
    run_refused "*** ERROR: Cannot open/create \"$(tr a-z A-Z <<<"$dest")\" !" \
      in.bin "$dest" || return 1
  done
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
