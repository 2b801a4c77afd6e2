#!/usr/bin/env bats
# A name in another case finds an entry of any kind, as on a file system that
# ignores case: one that cannot be used ends with the open error of its step,
# and no file is ever created beside it.

load helpers

setup() {
  skip_unless_posix "Windows matches names without regard to case itself"
  mkdir "$BATS_TEST_TMPDIR/work"
  cd "$BATS_TEST_TMPDIR/work" || return 1
  printf 'abcdefghij' >in.bin
}

@test "entries of every kind are found in another case and refused as files" {
  mkdir DIR
  ln -s nowhere LINK
  ln -s LOOP2 LOOP1
  ln -s LOOP1 LOOP2
  mkfifo PIPE
  perl -MSocket -e 'socket(S, PF_UNIX, SOCK_STREAM, 0) && bind(S, pack_sockaddr_un("SOCK")) or die "$!\n"'
  printf 'x' >Twin
  printf 'y' >tWIN
  mkdir Sub
  # A FIFO without a partner must not hold the run.
  export FERRIX_LAUNCHER="timeout 20"
  check_cases check_unchanged <<'CASES'
in.bin dir|*** ERROR: Cannot open/create "DIR" !|1
dir out.bin|*** ERROR: Cannot open "DIR" !|1
in.bin Dir -d 3|*** ERROR: Cannot open/create "DIR" !|1
in.bin link|*** ERROR: Cannot open/create "LINK" !|1
link out.bin|*** ERROR: Cannot open "LINK" !|1
in.bin loop1|*** ERROR: Cannot open/create "LOOP1" !|1
Loop2 out.bin|*** ERROR: Cannot open "LOOP2" !|1
in.bin pipe|*** ERROR: Cannot open/create "PIPE" !|1
pipe out.bin|*** ERROR: Source offset beyond end of file !|1
in.bin sock|*** ERROR: Cannot open/create "SOCK" !|1
sock out.bin|*** ERROR: Cannot open "SOCK" !|1
in.bin twin|*** ERROR: Cannot open/create "TWIN" !|1
twin out.bin|*** ERROR: Cannot open "TWIN" !|1
in.bin sub|*** ERROR: Cannot open/create "SUB" !|1
in.bin sub/../dir|*** ERROR: Cannot open/create "SUB/../DIR" !|1
CASES
}

@test "a device is found in another case and written, not created anew" {
  mknod FULL c 1 7 2>/dev/null && mknod NULL c 1 3 ||
    skip "device nodes cannot be made here"
  check_cases check_unchanged <<'CASES'
in.bin full|*** ERROR: Cannot write "FULL" !|1
in.bin Full -d 4|*** ERROR: Cannot write "FULL" !|1
in.bin null||0
null out.bin|*** ERROR: Source offset beyond end of file !|1
CASES
}
