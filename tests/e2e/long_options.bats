#!/usr/bin/env bats
# --help and --version, as users of other tools type them first: whole words
# in any case, ending the run with 0 before any later argument is examined.
# --help shows the usage screen and then the rest of the command line. The
# option words of more than one letter take two dashes too.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern A 4
}

# The first line of the usage screen: the program's name and version.
banner() {
  usage_lines "$FERRIX_NAME" | head -n 1
}

# check_long OUTCOME ARGS: the run ends with 0 and shows the whole command
# line ("help") or the banner, followed by the pause where OUTCOME says
# "+pause", without writing B.
check_long() {
  # shellcheck disable=SC2086
  run_ferrix $2
  case $1 in
    help) expect_full_help ;;
    banner) expect_lines "$(banner)" ;;
    help+pause) expect_full_help "<Press key>" ;;
    banner+pause) expect_lines "$(banner)" "<Press key>" ;;
    *) false ;;
  esac
  expect_status 0
  [ ! -e B ]
}

@test "--help shows the whole command line and --version the banner" {
  check_cases check_long <<'CASES'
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

# check_not_long WORD: "A B WORD" fails, WORD not being a valid option.
check_not_long() {
  run_ferrix A B "$1"
  expect_lines "*** ERROR: $1 is not a valid option !"
  expect_status 1
}

@test "any other word behind -- is not a valid option" {
  check_cases check_not_long <<'CASES'
--
--helpme
--help=1
--hel
--h
--?
--versions
--vers
--debugs
--s
--seekeof5
--deof
--l5
/-help
/-version
CASES
  [ ! -e B ]
}

@test "option words of more than one letter take two dashes as well" {
  make_pattern src.bin 5000
  run_ferrix src.bin OUT.BIN --MAP Rescue.Map --retries 1 --sector 512 \
    --noscrape --maxbad 1M --timeout 60 --verify --seekeof -l 4k
  expect_lines
  expect_status 0
  cmp -n 4096 src.bin OUT.BIN
  [ "$(stat -c %s OUT.BIN)" = 4096 ]
  # The map's name as typed, its state that of a finished rescue.
  grep -q '^0x00000000  0x00001000  +' Rescue.Map
  run_ferrix src.bin OUT2.BIN --rescue --reverse --progress -l 1000
  expect_status 0
  cmp -n 1000 src.bin OUT2.BIN
}
