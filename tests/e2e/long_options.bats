#!/usr/bin/env bats
# --help and --version, as users of other tools type them first: whole words
# in any case, ending the run with 0 before any later argument is examined.
# --help shows the usage screen and then the rest of the command line.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern A 4
}

# The first line of the usage screen: the program's name and version.
banner() {
  usage_lines "$FERRIX_NAME" | head -n 1
}

@test "--help shows the whole command line and --version the banner" {
  local outcome args
  while IFS='|' read -r outcome args; do
    # shellcheck disable=SC2086
    run_ferrix $args
    case $outcome in
      help) expect_full_help ;;
      banner) expect_lines "$(banner)" ;;
      help+pause) expect_full_help "<Press key>" ;;
      banner+pause) expect_lines "$(banner)" "<Press key>" ;;
    esac || { echo "arguments: $args"; return 1; }
    expect_status 0 || { echo "arguments: $args"; return 1; }
    [ ! -e B ] || { echo "arguments: $args wrote B"; return 1; }
  done <<'CASES'
help|--help
help|--HELP
help|--Help A B
help|A B --help -x
help|-l 5 --help -l
help|--help --version
help+pause|-debug --help
banner|--version
banner|--VERSION -x
banner|A B --Version
banner|--version --help
banner|-s 1 --version -s
banner+pause|-debug --version
banner|--version -debug
CASES
}

@test "any other word behind -- is not a valid option" {
  local args
  while read -r args; do
    run_ferrix A B "$args"
    expect_lines "*** ERROR: $args is not a valid option !" || return 1
    expect_status 1
  done <<'CASES'
--
--helpme
--help=1
--hel
--h
--?
--versions
--vers
--debug
--s
--l5
/-help
/-version
CASES
  [ ! -e B ]
}
