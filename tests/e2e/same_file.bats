#!/usr/bin/env bats
# One file named as both source and destination, under whatever name denotes
# it: another path, a link, and where names ignore case, another case. The
# destination is refused, and every file stays as it was.

load helpers

fixture() {
  mounts=()
  enter_work_directory || return 1
  make_pattern data.bin 10
  mkdir sub
  if [ "$FERRIX_PLATFORM" = posix ]; then
    ln data.bin hard.bin
    ln -s data.bin soft.bin
    ln -s ../data.bin sub/soft.bin
  fi
}

# check_same PLATFORM SOURCE DEST OPTIONS: where PLATFORM is this one or
# "any", the run ends with the line that refuses the destination.
check_same() {
  [ "$1" = any ] || [ "$1" = "$FERRIX_PLATFORM" ] || return 0
  # shellcheck disable=SC2086
  run_refused "*** ERROR: Cannot open/create \"$(tr a-z A-Z <<<"$3")\" !" \
    "$2" "$3" $4
}

# Every name of the source as destination.
expect_each_refused() {
  check_cases check_same <<'CASES'
any|data.bin|data.bin|-d 5
any|data.bin|./data.bin|
windows|data.bin|DATA.BIN|-deof
windows|data.bin|Data.bin|-d 3
windows|data.bin|Data.Bin|-d 10
any|DATA.BIN|data.bin|-d 10
any|data.bin|sub/../data.bin|-d 3
windows|data.bin|sub/../DATA.BIN|-d 3
windows|data.bin|.\data.bin|-d 3
windows|data.bin|SUB\..\data.bin|-d 3
posix|data.bin|hard.bin|-deof
posix|data.bin|soft.bin|-deof
posix|data.bin|sub/soft.bin|-deof
posix|hard.bin|data.bin|-d 5
posix|soft.bin|data.bin|-d 5
posix|sub/soft.bin|data.bin|-d 5
CASES
}

@test "the source under any of its names is refused as destination" {
  expect_each_refused
}

@test "the source is refused as destination also where files take no locks" {
  skip_unless_posix "the fault shim is an LD_PRELOAD library"
  # The lock that a run holds on its source would refuse the destination on
  # its own; with every lock granted, only the program's own check is left.
  FERRIX_LAUNCHER="env LD_PRELOAD=$FERRIX_FAULT_SHIM FERRIX_FAULT_FLOCK=ok" \
    expect_each_refused
}

@test "a destination just created is never the source, whatever numbers its file system gives" {
  # Two fresh tmpfs mounts number their first files alike, and Wine gives
  # both the volume serial number 0: by the numbers, one file.
  mkdir a b
  mount -t tmpfs -o size=1m tmpfs a 2>/dev/null || skip "no tmpfs can be mounted here"
  mounts+=(a)
  mount -t tmpfs -o size=1m tmpfs b
  mounts+=(b)
  printf 'SOURCE' >a/in.bin
  run_ferrix a/in.bin b/out.bin
  expect_lines
  expect_status 0
  [ "$(cat b/OUT.BIN 2>/dev/null || cat b/out.bin)" = SOURCE ]
}

teardown() {
  local mount
  for mount in "${mounts[@]}"; do umount "$BATS_TEST_TMPDIR/work/$mount"; done
}

@test "a file seen through an overlay and in the directory under it is refused as the same file" {
  skip_unless_posix "overlay mounts are Linux's"
  # The overlay gives its files a device number of its own: by the numbers
  # alone, the merged file and the upper one are two.
  mkdir lower upper work.d merged
  make_pattern upper/data.bin 100000
  mount -t overlay overlay \
    -o "lowerdir=$PWD/lower,upperdir=$PWD/upper,workdir=$PWD/work.d" merged \
    2>mount.err || skip "no overlay can be mounted here: $(head -n 1 mount.err)"
  mounts+=(merged)
  rm mount.err
  check_cases check_same <<'CASES'
posix|merged/data.bin|upper/data.bin|-d 5
posix|upper/data.bin|merged/data.bin|-d 5
posix|merged/data.bin|upper/data.bin|-rescue -d 4096
CASES
}
