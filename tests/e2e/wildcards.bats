#!/usr/bin/env bats
# A name with a wildcard (* or ?) never opens or creates a file, not even one
# that carries the very name or that the pattern matches.

load helpers

fixture() {
  enter_work_directory || return 1
  make_pattern data.bin 10
  cp data.bin 'S*'
  printf 'keep' >OUT
}

@test "a name with a wildcard is refused as source and as destination" {
  check_cases check_unchanged <<'CASES'
S* B|*** ERROR: Cannot open "S*" !
dat* OUT|*** ERROR: Cannot open "DAT*" !
data.bin B?|*** ERROR: Cannot open/create "B?" !
data.bin O?T|*** ERROR: Cannot open/create "O?T" !
data.bin OU*|*** ERROR: Cannot open/create "OU*" !
CASES
}
