#!/usr/bin/env bats
# The bash completion, driven as bash drives it, and held to the option
# words of the program under test.

: "${FERRIX:?FERRIX must name the program under test}"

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

# The option words that ferrix --help shows, one a line, in the order they
# appear and each once; a word that takes a value is followed by a blank
# and the value's name, <...>, FILE or N.
help_words() {
  "$FERRIX" --help | tr -d '\r' | perl -ne '
    while (/(?:^|[[ ,])(--?[a-z?]+)(?: (<[a-z]+>|[A-Z]+))?(?=[]:,]|$)/g) {
      my $word = $2 ? "$1 $2" : $1;
      print "$word\n" unless $seen{$1}++;
    }'
}

@test "a dash offers every option word of ferrix --help and no other" {
  local words=()
  mapfile -t words < <(help_words | cut -d' ' -f1)
  [ "${#words[@]}" -gt 10 ] || { echo "--help shows ${#words[@]} words"; return 1; }
  complete_words -
  local offered expected
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  expected=$(printf '%s\n' "${words[@]}" | sort)
  [ "$offered" = "$expected" ] || {
    diff <(echo "$expected") <(echo "$offered")
    return 1
  }
}

@test "after each option of ferrix --help that takes a value comes its value" {
  local word value checked=0
  while read -r word value; do
    [ -n "$value" ] || continue
    checked=$((checked + 1))
    complete_words in.bin "$word" 1
    expect_reply || { echo "after $word"; return 1; }
    if [ "$value" = FILE ]; then
      # A file name: bash completes it.
      [ -z "$compopt_args" ] || { echo "after $word: '$compopt_args'"; return 1; }
    else
      [ "$compopt_args" = "+o default" ] || { echo "after $word: '$compopt_args'"; return 1; }
    fi
    # The value taken, a name follows.
    complete_words in.bin "$word" 1 o
    expect_reply || { echo "after $word 1"; return 1; }
    [ -z "$compopt_args" ] || { echo "after $word 1: '$compopt_args'"; return 1; }
  done < <(help_words)
  [ "$checked" -ge 5 ] || { echo "--help shows $checked options with a value"; return 1; }
}

@test "a dash offers the options, in either case" {
  complete_words -
  expect_reply -s -l -d -deof -seekeof -rescue -map -mapview -retries -sector -noscrape -reverse -maxbad -timeout -progress -verify -debug -? -h -help --help --version
  complete_words --V
  expect_reply --version --verify
  complete_words -de
  expect_reply -deof -debug
  complete_words in.bin -SEE
  expect_reply -seekeof
  complete_words in.bin -r
  expect_reply -rescue -retries -reverse
  complete_words in.bin -M
  expect_reply -map -mapview -maxbad
  complete_words in.bin -P
  expect_reply -progress
}

@test "a number after -s, -l or -d gets no completion, -d also eof" {
  local option
  for option in -s -l /L -S -retries /RETRIES -sector -MAXBAD /timeout; do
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
    "-map m"            # the map is a file
    "/Map m"
    "-map m out"        # the map has been given
    "-mapview p"        # the page is a file
    "/MAPVIEW -3 out"   # the page is taken whatever it holds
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

@test "two dashes offer the long forms, each one ferrix takes" {
  complete_words --
  local word offered=0
  for word in "${COMPREPLY[@]}"; do
    [[ $word == --* ]] || { echo "offered $word"; return 1; }
    offered=$((offered + 1))
    # Taken as an option: whatever else fails, not the word itself.
    "$FERRIX" "$word" 1 </dev/null 2>&1 | grep -q 'is not a valid option' &&
      { echo "ferrix refuses $word"; return 1; }
  done
  # Every word of --help of more than one letter that ferrix takes behind
  # two dashes is offered.
  local short
  while read -r short _; do
    [[ $short == -[a-z][a-z]* ]] || continue
    "$FERRIX" "-$short" 1 </dev/null 2>&1 | grep -q 'is not a valid option' &&
      continue
    [[ " ${COMPREPLY[*]} " == *" -$short "* ]] ||
      { echo "-$short is not offered"; return 1; }
  done < <(help_words)
  [ "$offered" -ge 12 ]
  complete_words in.bin --map ''
  expect_reply
  [ -z "$compopt_args" ]
  complete_words in.bin --Maxbad ''
  expect_reply
  [ "$compopt_args" = "+o default" ]
}
