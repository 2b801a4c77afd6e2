#!/usr/bin/env bats
# The bash completion, driven as bash drives it.

setup() {
  # shellcheck source=../../completion/ferrix.bash
  source "$BATS_TEST_DIRNAME/../../completion/ferrix.bash"
  # compopt works only inside a completion that readline started; record
  # what the function asks of it instead.
  compopt() { compopt_args+="$*"; }
}

# Completes the last of the words, as after "ferrix WORDS<Tab>"; leaves
# COMPREPLY and compopt_args.
complete_words() {
  COMP_WORDS=(ferrix "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  compopt_args=''
  _ferrix
}

# Expects COMPREPLY to hold the words given, in order.
expect_reply() {
  if [ "${COMPREPLY[*]}" != "$*" ]; then
    echo "completions: '${COMPREPLY[*]}', expected '$*'"
    return 1
  fi
}

@test "the completion is registered for ferrix with file names as fallback" {
  run complete -p ferrix
  [ "$output" = "complete -o default -F _ferrix ferrix" ]
}

@test "a dash offers the options, in either case" {
  complete_words -
  expect_reply -s -l -d -deof -seekeof -rescue -progress -debug -help --help --version
  complete_words --
  expect_reply --help --version
  complete_words --V
  expect_reply --version
  complete_words -de
  expect_reply -deof -debug
  complete_words in.bin -SEE
  expect_reply -seekeof
  complete_words in.bin -r
  expect_reply -rescue
  complete_words in.bin -P
  expect_reply -progress
}

@test "a number after -s, -l or -d gets no completion, -d also eof" {
  local option
  for option in -s -l /L -S; do
    complete_words in.bin "$option" ''
    expect_reply
    [ "$compopt_args" = "+o default" ] || { echo "after $option: '$compopt_args'"; return 1; }
  done
  complete_words in.bin -d E
  expect_reply eof
  [ "$compopt_args" = "+o default" ]
}

@test "names get file names, also where a value was already taken" {
  local -a cases=(
    "in"                # the first name
    "-l5 out"           # an attached value leaves the next word a name
    "-s -l out"         # -l is the value of -s, so out is a name
    "-d 8 out"          # the value has been given
    "/media/cd"         # an absolute path is a name
    "in /tmp/o"         # so is an absolute destination
    "-l5 //vm"          # a file directly under the root
  )
  local words
  for words in "${cases[@]}"; do
    # shellcheck disable=SC2086
    complete_words $words
    expect_reply
    [ -z "$compopt_args" ] || { echo "for '$words': '$compopt_args'"; return 1; }
  done
}

@test "an empty word is skipped like an empty argument" {
  complete_words in.bin -s '' ''
  expect_reply
  [ "$compopt_args" = "+o default" ]
}
