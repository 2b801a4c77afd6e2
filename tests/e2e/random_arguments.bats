#!/usr/bin/env bats
# The program on random argument lists: options, numbers, names, quotes,
# control characters and very long arguments. FERRIX_RANDOM_SEED and
# FERRIX_RANDOM_RUNS choose other runs than the default ones.

load helpers

@test "random argument lists end with 0 or 1, print only known lines, touch only the destination" {
  skip_unless_posix "hundreds of runs, each a new process"
  run perl "$BATS_TEST_DIRNAME/random_arguments.pl" "$FERRIX" \
    "$BATS_TEST_TMPDIR/sandbox" "${FERRIX_RANDOM_SEED:-1}" "${FERRIX_RANDOM_RUNS:-300}"
  echo "$output"
  [ "$status" -eq 0 ]
}
