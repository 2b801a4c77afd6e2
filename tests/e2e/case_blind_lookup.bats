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

# A listing of every entry with its kind, mode, size, link target and, for a
# regular file, its contents.
snapshot() {
  find . -printf '%p %y %m %s %l\n' | LC_ALL=C sort
  find . -type f -exec md5sum {} + | LC_ALL=C sort
}

# Runs each case of the table on stdin, "ARGS|LINE|STATUS": the one line
# expected on stdout, or nothing, and the exit code. No case may change the
# directory.
run_unchanged_table() {
  local args line code
  snapshot >"$BATS_TEST_TMPDIR/before"
  while IFS='|' read -r args line code; do
    # shellcheck disable=SC2086
    run_ferrix $args
    local lines=()
    [ -n "$line" ] && lines=("$line")
    expect_lines "${lines[@]}" || { echo "arguments: $args"; return 1; }
    expect_status "$code" || { echo "arguments: $args"; return 1; }
    snapshot >"$BATS_TEST_TMPDIR/after"
    diff "$BATS_TEST_TMPDIR/before" "$BATS_TEST_TMPDIR/after" ||
      { echo "arguments: $args"; return 1; }
  done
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
  # A FIFO without a partner must not hold the run.
  export FERRIX_LAUNCHER="timeout 20"
  run_unchanged_table <<'CASES'
dir out.bin|*** ERROR: Cannot open "DIR" !|1
link out.bin|*** ERROR: Cannot open "LINK" !|1
Loop2 out.bin|*** ERROR: Cannot open "LOOP2" !|1
pipe out.bin|*** ERROR: Source offset beyond end of file !|1
sock out.bin|*** ERROR: Cannot open "SOCK" !|1
twin out.bin|*** ERROR: Cannot open "TWIN" !|1
sub out.bin|*** ERROR: Cannot open "SUB" !|1
sub/../dir out.bin|*** ERROR: Cannot open "SUB/../DIR" !|1
CASES
}

@test "a device is found in another case as a source" {
  mknod NULL c 1 3 2>/dev/null || skip "device nodes cannot be made here"
  run_unchanged_table <<'CASES'
null out.bin|*** ERROR: Source offset beyond end of file !|1
Null out.bin -l 5|*** ERROR: Source offset beyond end of file !|1
CASES
}
