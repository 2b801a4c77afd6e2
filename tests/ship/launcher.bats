#!/usr/bin/env bats
# ./ferrix, the script at the top of the sources that builds the program on
# first use and runs it, called as it is, through a symbolic link and through
# the PATH. The build it finds in build-tool/ is this build's program, newer
# than every source, so that the script runs it without building.
load ../e2e/helpers

top=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  # The script with what it looks at: the build file, the sources and a
  # program in build-tool/ that is up to date.
  mkdir -p src/tree/src src/tree/cmake src/tree/build-tool bin
  cp "$top/ferrix" src/tree/ferrix
  touch -d '2000-01-01' src/tree/CMakeLists.txt src/tree/src src/tree/cmake
  cp "$FERRIX" src/tree/build-tool/ferrix
}

# check_launch HOW: runs the script as HOW says from the directory "bin"; it
# must show the usage screen and leave nothing behind in "bin".
check_launch() {
  (
    cd bin || exit 1
    PATH=$PWD:$PATH
    eval "$1"
  ) >stdout 2>stderr || status=$?
  expect_status 0
  expect_usage
  [ ! -s stderr ] || { cat stderr; return 1; }
  [ -z "$(ls -A bin | grep -vx -e ferrix -e fx)" ] || { ls -A bin; return 1; }
}

@test "the script finds its sources through links, relative or absolute, and the PATH" {
  status=0
  ln -s "$BATS_TEST_TMPDIR/src/tree/ferrix" bin/ferrix
  ln -s ferrix bin/fx
  check_cases check_launch <<'CASES'
../src/tree/ferrix -?
./ferrix -?
ferrix -?
./fx -?
bash ./ferrix -?
CASES
  rm bin/ferrix
  ln -s ../src/tree/ferrix bin/ferrix
  check_cases check_launch './ferrix -?' 'ferrix -?'
}

# Build tools that stand in for CMake and Ninja in src/tree: CMake makes the
# tree's cache and build file, Ninja puts the program under test in place,
# or, with FAKE_BUILD_FAILS set, prints a compiler's complaint and fails.
# Each notes its call in calls.log.
make_fake_build_tools() {
  mkdir -p tools
  cat >tools/cmake <<'TOOL'
#!/bin/sh
echo "cmake $*" >>"$CALLS"
echo "-- Configuring done"
while [ "$#" -gt 0 ]; do
  [ "$1" = -B ] && touch "$2/CMakeCache.txt" "$2/build.ninja"
  shift
done
TOOL
  cat >tools/ninja <<'TOOL'
#!/bin/sh
echo "ninja $*" >>"$CALLS"
echo "[1/30] Building CXX object main.cc.o"
if [ -n "${FAKE_BUILD_FAILS-}" ]; then
  echo "main.cc:1:1: error: expected declaration" >&2
  exit 1
fi
cp "$PROGRAM" "$2/ferrix"
TOOL
  chmod +x tools/cmake tools/ninja
  export CALLS=$BATS_TEST_TMPDIR/calls.log PROGRAM=$FERRIX
}

@test "a build says so in one line on standard error and shows the compiler only when it fails" {
  make_fake_build_tools
  rm src/tree/build-tool/ferrix
  status=0
  PATH=$PWD/tools:$PATH src/tree/ferrix -? >stdout 2>stderr || status=$?
  expect_status 0
  expect_usage
  printf 'building ferrix in build-tool/ (first use, about a minute)…\n' |
    cmp - stderr
  grep -q '^ninja -C .*/build-tool ferrix$' calls.log
  # After a change to a source, a rebuild, said in its own words.
  touch -d '2001-01-01' src/tree/build-tool/ferrix
  touch src/tree/src
  status=0
  PATH=$PWD/tools:$PATH src/tree/ferrix -? >stdout 2>stderr || status=$?
  expect_status 0
  expect_usage
  printf 'rebuilding ferrix in build-tool/ (the sources changed)…\n' |
    cmp - stderr
  # A failed build: the line, then the build's whole output; nothing runs.
  touch -d '2001-01-01' src/tree/build-tool/ferrix
  touch src/tree/src
  status=0
  FAKE_BUILD_FAILS=1 PATH=$PWD/tools:$PATH src/tree/ferrix -? \
    >stdout 2>stderr || status=$?
  expect_status 1
  expect_lines
  head -n 1 stderr | grep -qx 'rebuilding ferrix .*'
  grep -qx '\[1/30\] Building CXX object main.cc.o' stderr
  grep -qx 'main.cc:1:1: error: expected declaration' stderr
}
