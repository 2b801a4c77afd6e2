#!/usr/bin/env bats
# Sources whose size says nothing of where their bytes end are read to their
# end: a pipe, /dev/stdin, a process substitution, a FIFO, and the files of
# /proc and /sys. -s skips by reading, -l stops early, -verify works from
# digests taken on the way; what needs the end first is refused.

load helpers
load drives

setup() {
  skip_unless_posix "pipes, FIFOs, /proc and /sys as Linux has them"
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern in.bin 100000
}

# run_stream KIND ARGS...: the program reads in.bin through a source of
# KIND, named as that kind is typed; $source_name is the name typed.
run_stream() {
  local kind=$1
  shift
  status=0
  case $kind in
    pipe)
      source_name=/dev/stdin
      cat in.bin | $FERRIX_LAUNCHER "$FERRIX" /dev/stdin "$@" \
        >stdout 2>stderr || status=$?
      ;;
    substitution)
      source_name=/dev/fd/N
      $FERRIX_LAUNCHER "$FERRIX" <(cat in.bin) "$@" >stdout 2>stderr ||
        status=$?
      ;;
    fifo)
      source_name=f.fifo
      rm -f f.fifo
      mkfifo f.fifo
      # The writer goes when the reader does, read to the end or not; one
      # that a refused run left waiting for a reader is sent away.
      cat in.bin >f.fifo 2>/dev/null &
      local writer=$!
      $FERRIX_LAUNCHER "$FERRIX" f.fifo "$@" >stdout 2>stderr || status=$?
      kill "$writer" 2>/dev/null || true
      wait "$writer" 2>/dev/null || true
      ;;
  esac
}

# check_stream KIND ARGS SKIP LENGTH STDOUT: the run ends with 0, the
# stdout line given or none, and out.bin holds LENGTH bytes of in.bin from
# SKIP on.
check_stream() {
  local args
  read -ra args <<<"$2"
  rm -f out.bin
  run_stream "$1" out.bin "${args[@]}"
  expect_status 0
  if [ -n "$5" ]; then expect_lines "$5"; else expect_lines; fi
  [ "$(stat -c %s out.bin)" = "$4" ]
  cmp -i "$3:0" -n "$4" in.bin out.bin
}

@test "a stream is copied to its end, -s skipping by reading, -l stopping early" {
  local shortened='*** Warning: Length shortend to source size minus source offset !'
  check_cases check_stream <<CASES
pipe||0|100000|
pipe|-s 1000 -l 5000|1000|5000|
pipe|-s 99999|99999|1|
pipe|-s 4k -l 8k -verify|4096|8192|
pipe|-verify -progress|0|100000|
pipe|-l 200000|0|100000|$shortened
pipe|-rescue -l 300|0|300|
substitution|-s 65536|65536|34464|
substitution|-verify|0|100000|
fifo||0|100000|
fifo|-s 33333 -l 1|33333|1|
fifo|-s 17 -verify|17|99983|
CASES
}

@test "a stream copied into the middle of a file goes where -d says" {
  make_other_pattern out.bin 300000
  cp out.bin old.bin
  cat in.bin | $FERRIX_LAUNCHER "$FERRIX" /dev/stdin out.bin -s 10 -d 1M \
    -verify >stdout 2>stderr
  expect_lines
  [ "$(stat -c %s out.bin)" = $((1048576 + 99990)) ]
  cmp -n 300000 old.bin out.bin
  cmp -i 10:1048576 in.bin out.bin
}

# check_stream_refused KIND ARGS LINE REASON: the run ends with 1, the error
# LINE and on standard error the REASON, and makes no destination.
check_stream_refused() {
  local args
  read -ra args <<<"$2"
  run_stream "$1" out.bin "${args[@]}"
  expect_status 1
  local shown=${source_name^^}
  expect_lines "*** ERROR: ${3//NAME/$shown}"
  if [ -n "$4" ]; then
    expect_lines_in stderr "ferrix: \"$source_name\": $4"
  else
    [ ! -s stderr ]
  fi
  [ ! -e out.bin ]
}

@test "what needs the end or a second read of a stream is refused" {
  check_cases check_stream_refused <<'CASES'
pipe|-s 100000|Source offset beyond end of file !|
pipe|-s 1M|Source offset beyond end of file !|
fifo|-s 200000 -l 1|Source offset beyond end of file !|
pipe|-seekeof|Cannot read "NAME" !|its end is unknown until it is read, so -seekeof cannot seek to it
fifo|-seekeof -l 5|Cannot read "NAME" !|its end is unknown until it is read, so -seekeof cannot seek to it
pipe|-reverse -l 10|Cannot read "NAME" !|it gives its bytes only in order, so it cannot be read backward
pipe|-rescue -map m.map|Cannot read "NAME" !|it gives its bytes only in order, so no map can resume it
CASES
  [ ! -e m.map ]
}

@test "an empty stream is a source offset beyond its end" {
  true | $FERRIX_LAUNCHER "$FERRIX" /dev/stdin out.bin >stdout 2>stderr ||
    status=$?
  expect_status 1
  expect_lines "*** ERROR: Source offset beyond end of file !"
  [ ! -e out.bin ]
}

# check_pseudo_file FILE ARGS SKIP LENGTH: FILE, whose size says nothing, is
# read to its end: out.bin holds LENGTH bytes of what cat reads from it
# from SKIP on, all of them for an empty LENGTH.
check_pseudo_file() {
  [ -r "$1" ] || skip "$1 is missing here"
  local args
  read -ra args <<<"$2"
  cat "$1" >expected.bin
  rm -f out.bin
  run_ferrix "$1" out.bin "${args[@]}"
  expect_status 0
  expect_lines
  local length=${4:-$(($(stat -c %s expected.bin) - $3))}
  [ "$length" -gt 0 ]
  [ "$(stat -c %s out.bin)" = "$length" ]
  cmp -i "$3:0" -n "$length" expected.bin out.bin
}

@test "files of /proc and /sys are read to their end, not to their size" {
  check_cases check_pseudo_file <<'CASES'
/proc/sys/kernel/ostype||0|
/proc/sys/kernel/ostype|-s 2 -l 3|2|3
/proc/sys/kernel/ostype|-verify|0|
/proc/sys/kernel/ostype|-rescue|0|
/sys/class/net/lo/address||0|
/sys/class/net/lo/address|-s 3 -verify|3|
/sys/class/net/lo/address|-rescue -l 5|0|5
CASES
}

@test "a file of /proc that changes as it is read is verified as it was read" {
  # Each read of it tells its reader's own state, which a second read
  # would not match.
  run_ferrix /proc/self/stat out.bin -verify
  expect_status 0
  expect_lines
  grep -q '^[0-9]* (ferrix) ' out.bin
}

@test "a compressed image written from a pipe onto a disk reads back exact" {
  command -v xz >/dev/null || skip "xz is not installed"
  make_pattern image.bin 131072
  xz -k image.bin
  make_other_pattern old.img 131072
  attach old.img
  status=0
  xz -dc image.bin.xz | $FERRIX_LAUNCHER "$FERRIX" /dev/stdin "$device" \
    -verify -progress >stdout 2>stderr || status=$?
  expect_status 0
  expect_lines
  grep -q "verified 131072 bytes of \"$device\"" stderr
  cmp image.bin "$device_path"
  xz -dc image.bin.xz | $FERRIX_LAUNCHER "$FERRIX" /dev/stdin file.bin \
    >stdout 2>stderr
  cmp image.bin file.bin
}
