#!/usr/bin/env bats
# The README's transcripts, run as they are written: every "$ " line of a
# console block is run in one directory, in order, and what it prints on
# standard output must be the lines that follow it, to the byte but for the
# CR of the program's line ends. The devices and the CD they name are files
# here: /dev/sdb becomes dev/sdb, and a name in a message "/DEV/SDB" becomes
# "DEV/SDB". The damaged disc is a file whose reads the fault shim fails.
load ../e2e/helpers

top=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)

# The files the recipes start from: what the examples below them make, and
# the disks, the disc and the image as small files.
fixture() {
  printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' >firmware.bin
  printf '\x12\x34' >patch.bin
  seq 1000 >numbers.txt
  printf 'first line\n' >log.txt
  printf 'second line\n' >more.txt
  mkdir -p dev media/cdrom
  head -c 2097152 /dev/urandom >dev/sdb
  head -c 4194304 /dev/zero >dev/sdc
  head -c 2097152 /dev/urandom >debian.iso
  head -c 2097152 /dev/urandom >dev/sr0
  head -c 8192 /dev/urandom >media/cdrom/track01.dat
}

# The fault shim's rules for the command $1: the damaged disc fails its
# reads of bytes 1048576 to 1052671 until it is cleaned, for the first
# rescue.
faults_for() {
  case $1 in
    "ferrix dev/sr0 disc.iso -map disc.map -progress"*) echo read:sr0:@1048576-1052671:5 ;;
  esac
}

ferrix() {
  local faults
  faults=$(faults_for "ferrix $*")
  if [ -n "$faults" ]; then
    FERRIX_FAULTS=$faults LD_PRELOAD=$FERRIX_FAULT_SHIM $FERRIX_LAUNCHER "$FERRIX" "$@"
  else
    $FERRIX_LAUNCHER "$FERRIX" "$@"
  fi
}

# run_transcript: runs the command in $command and compares its standard
# output with the lines in "expected"; a command that prints an error line
# fails, every other one succeeds.
run_transcript() {
  local status=0
  echo "\$ $command"
  eval "$command" </dev/null >printed 2>/dev/null || status=$?
  tr -d '\r' <printed >printed.lines
  diff -u expected printed.lines || return 1
  if grep -q '^\*\*\* ERROR' expected; then
    [ "$status" -eq 1 ] || { echo "exit code $status, expected 1"; return 1; }
  else
    [ "$status" -eq 0 ] || { echo "exit code $status, expected 0"; return 1; }
  fi
}

@test "every transcript of the README prints what the README shows" {
  skip_unless_posix "the transcripts are of a POSIX shell"
  [ -n "${FERRIX_FAULT_SHIM-}" ] || skip "the fault shim was not built"
  local line in_block=false command="" count=0
  while IFS= read -r line; do
    if ! $in_block; then
      [ "$line" = '```console' ] && in_block=true
      continue
    fi
    if [ "$line" = '```' ] || [[ $line == '$ '* ]]; then
      if [ -n "$command" ]; then
        run_transcript
        count=$((count + 1))
      fi
      command=""
      [ "$line" = '```' ] && in_block=false && continue
      command=${line#'$ '}
      command=${command// \/dev\// dev/}
      command=${command// \/media\// media/}
      : >expected
      continue
    fi
    printf '%s\n' "$line" | sed 's#"/DEV/#"DEV/#g' >>expected
  done <"$top/README.md"
  # The recipes and the examples: a README without them is no README.
  [ "$count" -ge 20 ] || { echo "only $count commands in the README"; return 1; }
}

@test "the recipes leave the bytes they promise" {
  skip_unless_posix "the transcripts are of a POSIX shell"
  [ -n "${FERRIX_FAULT_SHIM-}" ] || skip "the fault shim was not built"
  local command
  while IFS= read -r command; do
    command=${command// \/dev\// dev/}
    eval "$command" </dev/null >/dev/null 2>&1 || true
  done < <(sed -n '/^## Recipes/,/^## /p' "$top/README.md" | sed -n 's/^\$ //p')
  # The image is the disk; the flashed disk begins with the image and keeps
  # its old bytes beyond; the rescued disc is whole once it was cleaned.
  cmp dev/sdb disk.img
  expect_pieces dev/sdc debian.iso zeros:2097152
  cmp dev/sr0 disc.iso
  grep -q '^0x00000000  0x00200000  +$' disc.map
}
