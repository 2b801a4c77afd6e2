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
