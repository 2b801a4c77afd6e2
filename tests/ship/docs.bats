#!/usr/bin/env bats
# The manual page and the README against the program they describe.
load ../e2e/helpers

top=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)
# The manual as the build configures it from docs/ferrix.1.in.
manual=${FERRIX_BUILD_DIR:?FERRIX_BUILD_DIR must name the build tree}/docs/ferrix.1

require_groff() {
  command -v groff >/dev/null || {
    echo "groff is not installed (Debian package groff-base)"
    return 1
  }
}

# The manual as plain text, one paragraph per line, so that no message is
# broken across lines.
rendered_manual() {
  groff -man -Tutf8 -P-cbou -rLL=400n "$manual" | sed 's/\xe2\x88\x92/-/g'
}

@test "the manual formats without a warning for print and for a terminal" {
  require_groff
  local device output
  for device in ps utf8; do
    output=$(groff -ww -man -T"$device" -z "$manual" 2>&1) || {
      echo "groff failed for -T$device: $output"
      return 1
    }
    if [ -n "$output" ]; then
      echo "groff -T$device warns:"
      echo "$output"
      return 1
    fi
  done
}

@test "the README shows the usage screen the program prints" {
  run_ferrix -?
  expect_status 0
  tr -d '\r' <stdout >printed
  sed -n '/^```text$/,/^```$/p' "$top/README.md" | sed '1d;$d' >documented
  diff -u printed documented
}

@test "the README's first command is a real one: it shows the options" {
  local first args
  first=$(sed -n '/^```sh$/{n;p;q}' "$top/README.md")
  [[ $first == "./ferrix "* ]] || { echo "first command: $first"; return 1; }
  read -ra args <<<"${first#./ferrix }"
  run_ferrix "${args[@]}"
  expect_status 0
  expect_full_help
}

@test "the manual the README opens with man -l is where the first command's build puts it" {
  local page
  # ./ferrix, the README's first command, builds in build-tool/, where
  # configuring the tree makes the manual.
  page=$(grep -oE 'man -l build-tool/[^ `]+' "$top/README.md" | head -n 1)
  [ -n "$page" ] || { echo "the README does not say where the built manual is"; return 1; }
  page=${page#man -l build-tool/}
  [ -f "$FERRIX_BUILD_DIR/$page" ] || { echo "no $page in the build tree"; return 1; }
  command -v man >/dev/null || skip "man is not installed"
  MANWIDTH=80 man -l "$FERRIX_BUILD_DIR/$page" 2>/dev/null | grep -q 'ferrix'
}

@test "the version is written in the README and CONTRIBUTING.md only where the program's screen is checked" {
  run_ferrix --version
  expect_status 0
  local banner version
  banner=$(head -n 1 stdout | tr -d '\r')
  version=${banner#FERRIX }
  version=${version%% *}
  [ -n "$version" ]
  # The usage screen in the README is compared with the program's above.
  sed '/^```text$/,/^```$/d' "$top/README.md" >readme-outside-screen
  if grep -nF -- "$version" readme-outside-screen "$top/CONTRIBUTING.md"; then
    echo "the version $version is typed above; write VERSION or a pattern instead"
    return 1
  fi
}

@test "the README and CONTRIBUTING.md link only to files that exist" {
  local doc target missing=0
  for doc in README.md CONTRIBUTING.md; do
    while read -r target; do
      [ -e "$top/$target" ] || { echo "$doc links to missing $target"; missing=1; }
    done < <(grep -oE '\]\([^)#:]+\)' "$top/$doc" | sed 's/^](//; s/)$//')
  done
  grep -qF '](CONTRIBUTING.md)' "$top/README.md" || {
    echo "the README does not link to CONTRIBUTING.md"
    missing=1
  }
  return "$missing"
}

# Fails when the manual or the README lacks the text.
expect_documented() {
  local text=$1 ok=0
  grep -qF -- "$text" manual.txt || { echo "not in the manual: '$text'"; ok=1; }
  grep -qF -- "$text" "$top/README.md" || { echo "not in the README: '$text'"; ok=1; }
  return "$ok"
}

@test "the manual and the README name every message the program prints" {
  require_groff
  rendered_manual >manual.txt
  local messages=(
    "*** ERROR: "
    "Not enough parameters !"
    " is not a valid option !"
    " is not a numeric value !"
    " is not a valid offset !"
    "Cannot open "
    "Source offset beyond end of file !"
    "Cannot open/create "
    "Cannot write "
    "Cannot read "
    "Input/Output !"
    "*** Warning: Length shortend to source size minus source offset !"
    "*** Warning: Cannot read bytes "
    " could not be read !"
    "Interrupted; "
    " bytes between "
    " not yet tried !"
    " to the end of "
    "Stopped at once !"
    "Stopped at once; "
    " holds the rescue as last saved !"
    " is of another destination than "
    " puts source byte "
    "*** Warning: Bytes "
    " differ after writing !"
    " not yet verified !"
    " is not a rescue map !"
    " does not fit the size of "
    "<Press key>"
    "Exception "
    " im Modul "
    "I/O-Fehler "
  )
  local message missing=0
  for message in "${messages[@]}"; do
    # The list follows the program: a text it no longer holds is stale here.
    grep -rqF -- "$message" "$top/src" || { echo "not in the program: '$message'"; missing=1; }
    expect_documented "$message" || missing=1
  done
  return "$missing"
}

@test "the manual names the reasons the program gives in its own words" {
  require_groff
  # One line, blanks as one: a reason may be broken or stretched in a line.
  rendered_manual | tr '\n' ' ' | tr -s ' ' >manual.txt
  local reasons=(
    "the same file as the source"
    "standard output's file"
    "standard error's file, where -progress writes"
    "the rescue map's file"
    "a name holding * or ? opens no file"
    "in use: mounted or opened exclusively"
    "in use: opened by another program"
    "it ended before the size it had at the start"
    "it did not read back as written"
    "its end is unknown, so it cannot be read backward"
    "is ignored: only the first two names count"
  )
  local reason missing=0
  for reason in "${reasons[@]}"; do
    grep -rqF -- "$reason" "$top/src" || { echo "not in the program: '$reason'"; missing=1; }
    grep -qF -- "$reason" manual.txt || { echo "not in the manual: '$reason'"; missing=1; }
  done
  return "$missing"
}

@test "no example in the README or the manual gives a \$ value unquoted" {
  require_groff
  rendered_manual >manual.txt
  # A shell takes $1F0 for the variable $1 and F0: the program gets F0.
  if grep -nE -- "(-[sldSLD]|-retries) *\\\$[0-9A-Fa-f]" "$top/README.md" \
    manual.txt; then
    echo "the lines above give a \$ value outside single quotes"
    return 1
  fi
}

@test "the manual and the README give the report texts the program prints" {
  require_groff
  rendered_manual >manual.txt
  # The first line of the usage screen fails with the errno; the report that
  # follows shows the text for it.
  local code text missing=0
  for code in 2 24 23 13 1 28; do
    FERRIX_LAUNCHER="env LD_PRELOAD=$FERRIX_FAULT_SHIM FERRIX_FAULTS=write:1:1:$code" \
      run_ferrix -?
    expect_status 1
    text=$(sed -n 2p stdout | tr -d '\r')
    text=${text%.}
    [ -n "$text" ] || { echo "no report for errno $code"; return 1; }
    expect_documented "$text" || missing=1
  done
  return "$missing"
}

@test "the manual carries the program's version" {
  run_ferrix -?
  local banner version
  banner=$(head -n 1 stdout | tr -d '\r')
  version=${banner%% (*}
  grep -qF ".TH FERRIX 1 \"" "$manual"
  grep -q "^\.TH FERRIX 1 \"[^\"]*\" \"$version\"" "$manual" || {
    echo "the manual's title line does not name $version"
    return 1
  }
}

@test "the README's option table holds every option the program's --help names" {
  run_ferrix --help
  expect_status 0
  local word missing=0
  # The words at the start of the help's lines, and those of the usage line.
  for word in $(tr -d '\r' <stdout | grep -oE '^  -[a-z?]+|\[-[a-z]+' |
    tr -d ' [' | sort -u) -s -l -d; do
    grep -qE "^\| .*\`$word( [A-Z]+)?\`" "$top/README.md" || {
      echo "the README's option table lacks $word"
      missing=1
    }
  done
  return "$missing"
}
