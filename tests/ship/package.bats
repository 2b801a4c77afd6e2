#!/usr/bin/env bats
# The Debian package: built with cpack from the build tree, unpacked into a
# temporary root with dpkg -x, and the program in it run once.
load ../e2e/helpers

setup_file() {
  : "${FERRIX_BUILD_DIR:?FERRIX_BUILD_DIR must name the build tree}"
  : "${CPACK:=cpack}"
  command -v dpkg-shlibdeps >/dev/null || {
    echo "dpkg-shlibdeps is not installed (Debian package dpkg-dev)" >&3
    return 1
  }
  local out=$BATS_FILE_TMPDIR/out
  "$CPACK" --config "$FERRIX_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$out" \
    >"$BATS_FILE_TMPDIR/cpack.log" 2>&1 || {
    cat "$BATS_FILE_TMPDIR/cpack.log" >&3
    return 1
  }
  local debs=("$out"/ferrix_*.deb)
  [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "cpack made no single ferrix_*.deb: ${debs[*]}" >&3
    return 1
  }
  export FERRIX_DEB=${debs[0]}
  export FERRIX_ROOT=$BATS_FILE_TMPDIR/root
  dpkg -x "$FERRIX_DEB" "$FERRIX_ROOT"
}

@test "the installed program shows its usage screen" {
  FERRIX=$FERRIX_ROOT/usr/bin/ferrix run_ferrix -?
  expect_status 0
  FERRIX_NAME=ferrix expect_usage
}

@test "the package holds the manual and the completion where man and bash look" {
  local top=$BATS_TEST_DIRNAME/../..
  zcat "$FERRIX_ROOT/usr/share/man/man1/ferrix.1.gz" | cmp "$FERRIX_BUILD_DIR/docs/ferrix.1" -
  cmp "$top/completion/ferrix.bash" \
    "$FERRIX_ROOT/usr/share/bash-completion/completions/ferrix"
  [ -x "$FERRIX_ROOT/usr/bin/ferrix" ]
}

# The knobs of the tests' own program are in no program that is
# installed: its name is in the tests' own program alone.
@test "the installed program reads no test knob" {
  local knob=FERRIX_MAP_INTERVAL_MS
  grep -q "$knob" "$FERRIX_WITH_KNOBS"
  ! grep -q "$knob" "$FERRIX_ROOT/usr/bin/ferrix" || return 1
  ! grep -q "$knob" "$FERRIX" || return 1
}

@test "the control fields describe a utils package with its libraries" {
  field() { dpkg-deb --field "$FERRIX_DEB" "$1"; }
  [ "$(field Package)" = ferrix ]
  [ "$(field Version)" = "$FERRIX_VERSION" ]
  [ "$(field Section)" = utils ]
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ]
  [[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]]
  [[ "$(field Depends)" == *libc6* ]]
  # The C++ runtime is linked into the program, so it needs only the C one.
  [[ "$(field Depends)" != *libstdc++6* ]]
  [[ "$(field Description)" == "copy a run of bytes"* ]]
  # The extended description names every use, the rescue of disks too.
  local use description
  description=$(field Description | tr '\n' ' ' | tr -s ' ')
  for use in patch cut append rescue "CD or DVD" "hard disk" flash "disk image"; do
    [[ "$description" == *"$use"* ]] ||
      { echo "the description does not name: $use"; return 1; }
  done
}

@test "the copyright file carries the licence of LICENSE" {
  local copyright=$FERRIX_ROOT/usr/share/doc/ferrix/copyright
  grep -qx 'License: Expat' "$copyright"
  # The licence field's continuation lines, back as plain text.
  sed -n '/^License:/,$p' "$copyright" | sed '1d; s/^ //; s/^\.$//' >licence
  sed -n '/^Permission/,$p' "$BATS_TEST_DIRNAME/../../LICENSE" >expected
  diff -u expected licence
  grep -qx 'Copyright: 2026 the FERRIX developers' "$copyright"
}

@test "the changelog is a Debian changelog of the package's version" {
  zcat "$FERRIX_ROOT/usr/share/doc/ferrix/changelog.gz" >changelog
  [ "$(dpkg-parsechangelog -l changelog -S Source)" = ferrix ]
  [ "$(dpkg-parsechangelog -l changelog -S Version)" = "$FERRIX_VERSION" ]
}

@test "the compressed files hold no time stamp, so that builds repeat" {
  local file
  for file in usr/share/man/man1/ferrix.1.gz usr/share/doc/ferrix/changelog.gz; do
    # Bytes 4 to 7 of a gzip header are the modification time.
    [ "$(od -An -tx1 -j4 -N4 "$FERRIX_ROOT/$file" | tr -d ' ')" = 00000000 ] || {
      echo "$file has a time stamp"
      return 1
    }
  done
}

@test "lintian finds no error and no warning in the package" {
  command -v lintian >/dev/null || {
    echo "lintian is not installed (.ci/run installs it)"
    return 1
  }
  run lintian --fail-on error,warning "$FERRIX_DEB"
  echo "$output"
  [ "$status" -eq 0 ]
}

@test "the sources configure without GoogleTest, leaving the tests out, as the README's install lines need" {
  local top
  top=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)
  cd "$BATS_TEST_TMPDIR" || return 1
  cmake -S "$top" -B tree -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >configure.log 2>&1 ||
    { cat configure.log; return 1; }
  grep -q 'The tests are left out' configure.log
  [ ! -e tree/tests ]
  [ -f tree/Makefile ] || [ -f tree/build.ninja ]
}
