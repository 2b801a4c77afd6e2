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

# A listing of every entry with its kind, size and, for a regular file, its
# contents.
snapshot() {
  find . -printf '%p %y %s\n' | LC_ALL=C sort
  find . -type f -exec md5sum {} + | LC_ALL=C sort
}

@test "a name ending in '/' is never taken for the file before it" {
  local cases=(
    'in.bin/ copy|*** ERROR: Cannot open "IN.BIN/" !'
    'in.bin// copy|*** ERROR: Cannot open "IN.BIN//" !'
    'in.bin out.bin/ -d 1|*** ERROR: Cannot open/create "OUT.BIN/" !'
    'in.bin out.bin/ -deof|*** ERROR: Cannot open/create "OUT.BIN/" !'
    'in.bin new.bin/|*** ERROR: Cannot open/create "NEW.BIN/" !'
    'dir/ copy|*** ERROR: Cannot open "DIR/" !'
    'in.bin dir/|*** ERROR: Cannot open/create "DIR/" !'
    'in.bin ./dir/|*** ERROR: Cannot open/create "./DIR/" !'
  )
  # Matched ignoring case, the name still asks for a directory.
  [ "$FERRIX_PLATFORM" = posix ] && cases+=(
    'IN.BIN/ copy|*** ERROR: Cannot open "IN.BIN/" !'
    'in.bin OUT.BIN/|*** ERROR: Cannot open/create "OUT.BIN/" !'
  )
  snapshot >"$BATS_TEST_TMPDIR/before"
  local case args line
  for case in "${cases[@]}"; do
    IFS='|' read -r args line <<<"$case"
    # shellcheck disable=SC2086
    run_ferrix $args
    expect_lines "$line" || { echo "arguments: $args"; return 1; }
    expect_status 1 || { echo "arguments: $args"; return 1; }
    snapshot >"$BATS_TEST_TMPDIR/after"
    diff "$BATS_TEST_TMPDIR/before" "$BATS_TEST_TMPDIR/after" ||
      { echo "arguments: $args"; return 1; }
  done
}
