#!/usr/bin/env bats
# The Windows zip: built with cpack from the configuration that
# cmake/windows-zip writes (FERRIX_ZIP_CONFIG), unpacked with unzip, and
# each ferrix.exe in it run once under Wine, with the loader that
# FERRIX_LAUNCHER_i686 or FERRIX_LAUNCHER_x86_64 names (empty where this host
# cannot run that program). The Windows leg of run-tests runs this with ctest
# in the zip's tree after it has made both cross builds, with its Wine prefix
# set.

load ../e2e/usage_screen

setup_file() {
  : "${FERRIX_ZIP_CONFIG:?FERRIX_ZIP_CONFIG must name the CPackConfig.cmake of the zip}"
  : "${CPACK:=cpack}"
  command -v unzip >/dev/null || {
    echo "unzip is not installed" >&3
    return 1
  }
  local out=$BATS_FILE_TMPDIR/out
  "$CPACK" --config "$FERRIX_ZIP_CONFIG" -B "$out" \
    >"$BATS_FILE_TMPDIR/cpack.log" 2>&1 || {
    cat "$BATS_FILE_TMPDIR/cpack.log" >&3
    return 1
  }
  local zips=("$out"/*.zip)
  [ "${#zips[@]}" -eq 1 ] && [ -f "${zips[0]}" ] || {
    echo "cpack made no single zip: ${zips[*]}" >&3
    return 1
  }
  export FERRIX_ZIP=${zips[0]}
  export FERRIX_UNPACKED=$BATS_FILE_TMPDIR/unpacked
  unzip -q "$FERRIX_ZIP" -d "$FERRIX_UNPACKED"
  export FERRIX_TOP=$FERRIX_UNPACKED/ferrix-$FERRIX_VERSION-windows
}

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
}

# The usage screen of ferrix.exe, lines ended by CR LF, into the file $1.
write_usage() {
  usage_lines ferrix.exe | sed 's/$/\r/' >"$1"
}

@test "the zip holds the readme and one ferrix.exe per architecture" {
  local folder=ferrix-$FERRIX_VERSION-windows
  [ "$(basename "$FERRIX_ZIP")" = "$folder.zip" ]
  unzip -Z1 "$FERRIX_ZIP" | grep -v '/$' | sort >listed
  printf '%s\n' \
    "$folder/README.txt" \
    "$folder/i686/ferrix.exe" \
    "$folder/x86_64/ferrix.exe" >expected
  diff -u expected listed
}

# The machine field of the PE header of $1, its two bytes in file order.
pe_machine() {
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  [ "$(od -An -tx1 -j"$header" -N4 "$1" | tr -d ' ')" = 50450000 ] || {
    echo "$1 has no PE header"
    return 1
  }
  od -An -tx1 -j$((header + 4)) -N2 "$1" | tr -d ' '
}

@test "each folder holds the program built for its architecture" {
  # IMAGE_FILE_MACHINE_I386 and IMAGE_FILE_MACHINE_AMD64, little-endian.
  [ "$(pe_machine "$FERRIX_TOP/i686/ferrix.exe")" = 4c01 ]
  [ "$(pe_machine "$FERRIX_TOP/x86_64/ferrix.exe")" = 6486 ]
}

# Runs the unpacked ferrix.exe of the architecture $1 with -? under Wine;
# its output lands in the file "stdout". Skips where this host cannot run it.
run_usage_of() {
  local launcher=FERRIX_LAUNCHER_$1 status=0
  launcher=${!launcher:-}
  [ -n "$launcher" ] || skip "this host cannot run the $1 program"
  "$launcher" "$FERRIX_TOP/$1/ferrix.exe" -? </dev/null >stdout 2>stderr || status=$?
  [ "$status" -eq 0 ] || {
    echo "$1: exit code $status"
    cat stderr
    return 1
  }
}

# Runs the unpacked ferrix.exe of the architecture $1 with -? and expects
# the usage screen.
expect_usage_from() {
  run_usage_of "$1"
  write_usage expected
  cmp expected stdout || {
    od -c stdout
    return 1
  }
}

@test "the unpacked 32-bit ferrix.exe runs and shows its usage screen" {
  expect_usage_from i686
}

@test "the unpacked 64-bit ferrix.exe runs and shows its usage screen" {
  expect_usage_from x86_64
}

@test "the readme is plain ASCII with CR LF line ends and shows the usage screen" {
  local readme=$FERRIX_TOP/README.txt
  # ASCII only, every line feed behind a carriage return, the last line ended.
  perl -0777 -ne 'exit(/[^\x00-\x7f]|(?<!\r)\n|(?<!\r\n)\z/ ? 1 : 0)' "$readme" || {
    echo "README.txt is not ASCII with CR LF line ends:"
    od -c "$readme" | head -20
    return 1
  }
  grep -qx "FERRIX $FERRIX_VERSION"$'\r' "$readme"
  # The screen as the program prints it, not as the suites expect it.
  run_usage_of x86_64
  [[ "$(cat "$readme")" == *"$(cat stdout)"* ]] || {
    echo "README.txt lacks the usage screen:"
    cat stdout
    return 1
  }
}

@test "the readme stands alone: every option, examples for Windows, quoting, no file outside the zip" {
  local readme=$FERRIX_TOP/README.txt
  if grep -n 'README\.md\|in the sources' "$readme"; then
    echo "README.txt sends the reader to a file the zip does not hold"
    return 1
  fi
  grep -qF 'ferrix.exe \\.\D: ' "$readme"
  grep -q '^cmd\.exe: ' "$readme"
  grep -q '^PowerShell: ' "$readme"
  grep -qF -- "-d '\$1F0'" "$readme"
  # Every option word that --help lists, taken from the program itself.
  local launcher=${FERRIX_LAUNCHER_x86_64:-}
  [ -n "$launcher" ] || skip "this host cannot run the x86_64 program"
  "$launcher" "$FERRIX_TOP/x86_64/ferrix.exe" --help </dev/null >help
  local words word missing=0
  words=$(tr -d '\r' <help | sed -n 's/^  \(-[^:]*\):.*/\1/p' | tr ',' ' ')
  [ -n "$words" ] || { echo "no option words in --help"; return 1; }
  for word in $words; do
    grep -qF -- "$word" "$readme" || { echo "README.txt lacks $word"; missing=1; }
  done
  return "$missing"
}
