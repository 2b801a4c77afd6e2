#!/usr/bin/env bats
# A name that ends in '/' asks for a directory, as with every other tool: one
# that is not a directory ends with the open error of its step, and nothing is
# read, written or created.

load helpers

setup() {
  mkdir "$BATS_TEST_TMPDIR/work"
  cd "$BATS_TEST_TMPDIR/work" || return 1
  printf 'abcdefghij' >in.bin
  printf 'xy' >out.bin
  mkdir dir
}

@test "a name ending in '/' is never taken for the file before it" {
  check_cases check_unchanged <<'CASES'
in.bin/ copy|*** ERROR: Cannot open "IN.BIN/" !
in.bin// copy|*** ERROR: Cannot open "IN.BIN//" !
in.bin out.bin/ -d 1|*** ERROR: Cannot open/create "OUT.BIN/" !
in.bin out.bin/ -deof|*** ERROR: Cannot open/create "OUT.BIN/" !
in.bin new.bin/|*** ERROR: Cannot open/create "NEW.BIN/" !
dir/ copy|*** ERROR: Cannot open "DIR/" !
in.bin dir/|*** ERROR: Cannot open/create "DIR/" !
in.bin ./dir/|*** ERROR: Cannot open/create "./DIR/" !
CASES
}

@test "matched ignoring case, a name ending in '/' still asks for a directory" {
  skip_unless_posix "Windows matches names without regard to case itself"
  check_cases check_unchanged <<'CASES'
IN.BIN/ copy|*** ERROR: Cannot open "IN.BIN/" !
in.bin OUT.BIN/|*** ERROR: Cannot open/create "OUT.BIN/" !
CASES
}
