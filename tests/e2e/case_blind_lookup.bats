#!/usr/bin/env bats
# A source named in another case finds an entry of any kind, as on a file
# system that ignores case: one that cannot be read ends with the open error,
# and nothing changes. (The destination is the name as typed:
# destination_as_typed.bats.)

load helpers

setup() {
  skip_unless_posix "Windows matches names without regard to case itself"
  mkdir "$BATS_TEST_TMPDIR/work"
  cd "$BATS_TEST_TMPDIR/work" || return 1
  printf 'abcdefghij' >in.bin
}

@test "sources of every kind are found in another case and refused as files" {
  mkdir DIR
  ln -s nowhere LINK
  ln -s LOOP2 LOOP1
  ln -s LOOP1 LOOP2
  mkfifo PIPE
  perl -MSocket -e 'socket(S, PF_UNIX, SOCK_STREAM, 0) && bind(S, pack_sockaddr_un("SOCK")) or die "$!\n"'
  printf 'x' >Twin
  printf 'y' >tWIN
  mkdir Sub
  export FERRIX_LAUNCHER="timeout 20"
  # A FIFO is read as a stream, which waits for its writer: one that comes
  # and goes without a byte leaves nothing to copy.
  (sleep 1 && timeout 20 sh -c ': >PIPE') &
  check_unchanged 'pipe out.bin' '*** ERROR: Source offset beyond end of file !'
  wait
  check_cases check_unchanged <<'CASES'
dir out.bin|*** ERROR: Cannot open "DIR" !|1
link out.bin|*** ERROR: Cannot open "LINK" !|1
Loop2 out.bin|*** ERROR: Cannot open "LOOP2" !|1
sock out.bin|*** ERROR: Cannot open "SOCK" !|1
twin out.bin|*** ERROR: Cannot open "TWIN" !|1
sub out.bin|*** ERROR: Cannot open "SUB" !|1
sub/../dir out.bin|*** ERROR: Cannot open "SUB/../DIR" !|1
CASES
}

@test "a device is found in another case as a source" {
  mknod NULL c 1 3 2>/dev/null || skip "device nodes cannot be made here"
  check_cases check_unchanged <<'CASES'
null out.bin|*** ERROR: Source offset beyond end of file !|1
Null out.bin -l 5|*** ERROR: Source offset beyond end of file !|1
CASES
}
