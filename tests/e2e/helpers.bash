# Shared by the end-to-end suites. FERRIX names the program under test;
# FERRIX_LAUNCHER, when set, is put in front of it (wine for a Windows build).
# FERRIX_PLATFORM is "windows" for a Windows build and "posix" otherwise.

: "${FERRIX:?FERRIX must name the program under test}"
FERRIX=$(cd "$(dirname "$FERRIX")" && pwd)/$(basename "$FERRIX")
FERRIX_PLATFORM=${FERRIX_PLATFORM:-posix}
FERRIX_NAME=$(basename "$FERRIX")

source "$(dirname "${BASH_SOURCE[0]}")/usage_screen.bash"

# Every test starts in a temporary directory of its own. A suite that
# needs more before each test defines fixture(), which runs there.
setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  if declare -F fixture >/dev/null; then fixture; fi
}

# Runs the program with the arguments; stdout lands in the file "stdout",
# stderr in "stderr", the exit code in $status, and the ways its bytes went
# in "ways" (see expect_ways). Standard input is empty unless FERRIX_STDIN
# names a file.
run_ferrix() {
  status=0
  rm -f "$BATS_TEST_TMPDIR/ways"
  FERRIX_WAY_LOG=$BATS_TEST_TMPDIR/ways \
    $FERRIX_LAUNCHER "$FERRIX" "$@" <"${FERRIX_STDIN:-/dev/null}" \
    >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" || status=$?
}

# use_knobs: the suite runs the tests' program, which reads the test knobs
# (FERRIX_WITH_KNOBS), where there is one, so that expect_ways has the ways.
use_knobs() {
  if [ -n "${FERRIX_WITH_KNOBS-}" ]; then
    FERRIX=$(cd "$(dirname "$FERRIX_WITH_KNOBS")" && pwd)/$(basename "$FERRIX_WITH_KNOBS")
  fi
}

# expect_ways WAY...: the last run moved bytes each of these ways ("clone",
# "kernel-copy", "sendfile", "blocks", "holes", "punch", the job's way
# "system", "direct-writes" or "direct-reads", and the direct requests'
# queue "io_uring" or "plain-queue"); a WAY "-NAME" it must not have taken.
# A program that reads no knobs is not asked.
expect_ways() {
  local way
  # Only the tests' program tells its ways (see use_knobs).
  [ -n "${FERRIX_WITH_KNOBS-}" ] && [ "$(basename "$FERRIX")" = "$(basename "$FERRIX_WITH_KNOBS")" ] ||
    return 0
  touch "$BATS_TEST_TMPDIR/ways"
  for way in "$@"; do
    if [[ $way == -* ]]; then
      ! grep -qx -- "${way#-}" "$BATS_TEST_TMPDIR/ways" || {
        echo "the run went the way ${way#-}; it went: $(tr '\n' ' ' <"$BATS_TEST_TMPDIR/ways")"
        return 1
      }
    else
      grep -qx -- "$way" "$BATS_TEST_TMPDIR/ways" || {
        echo "the run did not go the way $way; it went: $(tr '\n' ' ' <"$BATS_TEST_TMPDIR/ways")"
        return 1
      }
    fi
  done
}

# run_limited BLOCKS ARGS...: runs the program under ulimit -f BLOCKS
# (1024-byte blocks), in a subshell so that the limit stays there.
run_limited() {
  local blocks=$1
  shift
  (
    ulimit -f "$blocks"
    run_ferrix "$@"
    echo "$status" >"$BATS_TEST_TMPDIR/status"
  )
  status=$(<"$BATS_TEST_TMPDIR/status")
}

# The expected stdout: each argument is one line, ended by CR LF.
expect_lines() {
  expect_lines_in "$BATS_TEST_TMPDIR/stdout" "$@"
}

# The expected contents of the file $1: each further argument is one line,
# ended by CR LF.
expect_lines_in() {
  local file=$1
  shift
  local expected="$BATS_TEST_TMPDIR/expected"
  : >"$expected"
  local line
  for line in "$@"; do printf '%s\r\n' "$line" >>"$expected"; done
  if ! cmp -s "$expected" "$file"; then
    echo "$file differs; expected:"
    od -c "$expected"
    echo "got:"
    od -c "$file"
    return 1
  fi
}

expect_status() {
  if [ "$status" -ne "$1" ]; then
    echo "exit code $status, expected $1"
    return 1
  fi
}

# make_pattern FILE SIZE: byte i is i modulo 251, so that every shift of a
# range shows.
make_pattern() {
  write_bytes "$1" "$2" '$_ % 251'
}

# make_other_pattern FILE SIZE: byte i is 7i + 3 modulo 256, which differs
# from make_pattern's byte at almost every offset.
make_other_pattern() {
  write_bytes "$1" "$2" '(7 * $_ + 3) % 256'
}

# write_bytes FILE SIZE FORMULA: byte $_ of the file is the Perl formula's.
write_bytes() {
  perl -e "print map { chr($3) } 0 .. \$ARGV[0] - 1" "$2" >"$1"
}

# expect_pieces FILE PIECE...: FILE must equal the concatenation of the
# pieces, each "SOURCE" (all of it), "SOURCE:OFFSET" (from that byte on),
# "SOURCE:OFFSET:LENGTH" or "zeros:LENGTH".
expect_pieces() {
  local target=$1 piece file offset length
  shift
  for piece in "$@"; do
    IFS=: read -r file offset length <<<"$piece"
    if [ "$file" = zeros ]; then
      head -c "$offset" /dev/zero
    else
      tail -c +"$((${offset:-0} + 1))" "$file" | head -c "${length:--0}"
    fi
  done >"$BATS_TEST_TMPDIR/expected.bin"
  if ! cmp "$BATS_TEST_TMPDIR/expected.bin" "$target"; then
    echo "$target: $(stat -c %s "$target") bytes," \
      "expected $(stat -c %s "$BATS_TEST_TMPDIR/expected.bin")"
    return 1
  fi
}

# expect_out PIECE...: expect_pieces for out.bin.
expect_out() {
  expect_pieces out.bin "$@"
}

# Compares a file against the hexadecimal bytes given.
expect_hex() {
  local got
  got=$(od -An -tx1 -v "$1" | tr -d ' \n')
  if [ "$got" != "$2" ]; then
    echo "$1 holds $got, expected $2"
    return 1
  fi
}

# put_hex FILE OFFSET HEX: writes the bytes in place, never truncating.
put_hex() {
  perl -e 'open my $f, "+<", $ARGV[0] or die "$ARGV[0]: $!"; binmode $f;
           seek $f, $ARGV[1], 0 or die; print $f pack("H*", $ARGV[2]);' "$@"
}

# expect_hex_at FILE OFFSET HEX: the file holds these bytes at the offset.
expect_hex_at() {
  local got
  got=$(perl -e 'open my $f, "<", $ARGV[0] or die; binmode $f;
                 seek $f, $ARGV[1], 0; read $f, my $b, length($ARGV[2]) / 2;
                 print unpack("H*", $b)' "$@")
  if [ "$got" != "$3" ]; then
    echo "$1 at $2 holds $got, expected $3"
    return 1
  fi
}

# expect_size FILE SIZE: the file is SIZE bytes long.
expect_size() {
  local size
  size=$(stat -c %s "$1")
  [ "$size" -eq "$2" ] || { echo "$1 is $size bytes, expected $2"; return 1; }
}

# build_windows_helper NAME: builds the helper program tests/e2e/NAME.cc
# into $BATS_FILE_TMPDIR/NAME.exe for the architecture of the program under
# test, read from its PE header, so that it runs wherever the program runs,
# and prints its path; prints nothing where no compiler for it is
# installed. For setup_file.
build_windows_helper() {
  local header machine compiler
  header=$(od -An -tu4 -j60 -N4 "$FERRIX" | tr -d ' ')
  machine=$(od -An -tx2 -j$((header + 4)) -N2 "$FERRIX" | tr -d ' ')
  case $machine in
    8664) compiler=x86_64-w64-mingw32-g++ ;;
    014c) compiler=i686-w64-mingw32-g++ ;;
  esac
  [ -n "$compiler" ] && command -v "$compiler" >/dev/null || return 0
  "$compiler" -std=c++20 -Wall -Wextra -Werror -O2 -static \
    -o "$BATS_FILE_TMPDIR/$1.exe" "$BATS_TEST_DIRNAME/$1.cc" &&
    echo "$BATS_FILE_TMPDIR/$1.exe"
}

# make_private_locales LOCALE...: builds the locales, in UTF-8, into a
# directory of the suite's own, for use_locale; one that cannot be built is
# left out. For setup_file.
make_private_locales() {
  export PRIVATE_LOCPATH=$BATS_FILE_TMPDIR/locale
  mkdir -p "$PRIVATE_LOCPATH"
  local locale
  for locale in "$@"; do
    [ -f "/usr/share/i18n/locales/$locale" ] || continue
    localedef -i "$locale" -f UTF-8 "$PRIVATE_LOCPATH/$locale.UTF-8" || true
  done
}

# Runs the program for the rest of the test under the private locale $1, or
# skips. Only the program gets the locale, which the shell could not load;
# under Wine the locale picks the ANSI code page.
use_locale() {
  [ -d "${PRIVATE_LOCPATH-}/$1" ] ||
    skip "the locale $1 could not be built (the locales package is missing)"
  FERRIX_LAUNCHER="env LOCPATH=$PRIVATE_LOCPATH LC_ALL=$1 $FERRIX_LAUNCHER"
}

# Moves into a directory below $BATS_TEST_TMPDIR, so that the files the
# helpers write there (stdout, stderr, expected) are not among the test's.
enter_work_directory() {
  mkdir -p "$BATS_TEST_TMPDIR/work" || return 1
  cd "$BATS_TEST_TMPDIR/work" || return 1
}

# A directory tree and the listing of every entry with its kind, mode, size,
# link target and, where readable, its contents' checksum.
snapshot() {
  find . -printf '%p %y %m %s %l\n' | LC_ALL=C sort
  find . -type f -readable -exec md5sum {} + | LC_ALL=C sort
}

# run_unchanged STATUS LINE ARGS...: the run ends with STATUS, prints LINE
# (nothing where LINE is empty), and the current directory is the same
# afterwards. It must not be $BATS_TEST_TMPDIR itself (see
# enter_work_directory).
run_unchanged() {
  local code=$1 line=$2
  shift 2
  snapshot >"$BATS_TEST_TMPDIR/before"
  run_ferrix "$@"
  snapshot >"$BATS_TEST_TMPDIR/after"
  local lines=()
  [ -z "$line" ] || lines=("$line")
  expect_status "$code" || { echo "arguments: $*"; return 1; }
  expect_lines "${lines[@]}" || { echo "arguments: $*"; return 1; }
  diff "$BATS_TEST_TMPDIR/before" "$BATS_TEST_TMPDIR/after"
}

# run_refused LINE ARGS...: the run fails with that line and changes
# nothing, as run_unchanged checks.
run_refused() {
  run_unchanged 1 "$@"
}

# check_unchanged ARGS LINE [STATUS]: run_unchanged for check_cases, the
# ARGS split at blanks, never expanded as wildcards; STATUS is 1 when not
# given.
check_unchanged() {
  local args
  read -ra args <<<"$1"
  run_unchanged "${3:-1}" "$2" "${args[@]}"
}

# A command put in front of a program that a test sends stop requests to:
# the program starts with SIGINT, SIGTERM and SIGHUP at their defaults,
# however the suite was started. A shell starts a program in the
# background with SIGINT ignored, and the program rightly leaves an ignored
# signal alone.
stop_signals_default='perl -e $SIG{INT}=$SIG{TERM}=$SIG{HUP}="DEFAULT";exec(@ARGV)or(die)'

# start_held RULES ARGS...: starts the program in the background under the
# fault shim's RULES, one of which holds a call (see fault_shim.cc), with
# its stdout and stderr in held.stdout and held.stderr and its stop signals
# at their defaults, and waits until it stands at that call. When the run
# ends, or takes ten seconds, without getting there, it is finished as
# finish_held does and 1 returned.
start_held() {
  local rules=$1 hold=$BATS_TEST_TMPDIR/held
  shift
  FERRIX_FAULT_HOLD=$hold FERRIX_FAULTS=$rules LD_PRELOAD=$FERRIX_FAULT_SHIM \
    $stop_signals_default $FERRIX_LAUNCHER "$FERRIX" "$@" </dev/null \
    >"$BATS_TEST_TMPDIR/held.stdout" 2>"$BATS_TEST_TMPDIR/held.stderr" &
  held_pid=$!
  local tries
  for ((tries = 0; tries < 500; ++tries)); do
    [ -e "$hold" ] && return 0
    kill -0 "$held_pid" 2>/dev/null || break
    sleep 0.02
  done
  [ -e "$hold" ] && return 0
  finish_held
  echo "the run ended with $status before the held call"
  return 1
}

# finish_held: lets the run that start_held started go on and waits for its
# end; its exit code lands in $status. Without such a run it does nothing,
# so that a teardown may call it.
finish_held() {
  [ -n "${held_pid:-}" ] || return 0
  rm -f "$BATS_TEST_TMPDIR/held"
  status=0
  wait "$held_pid" || status=$?
  held_pid=
}

# The program's fixed messages, as the tables expect them.
shortened='*** Warning: Length shortend to source size minus source offset !'
beyond_end='*** ERROR: Source offset beyond end of file !'
too_few='*** ERROR: Not enough parameters !'
read_error='*** ERROR: Cannot read "IN.BIN" !'

# check_cases CHECK [CASE...]: the case-table driver. Each case is one line
# of fields separated by '|', taken from the arguments or, when there are
# none, from standard input, where empty lines and lines starting with '#'
# are left out. CHECK is called with the fields of each case as its
# arguments, as a command of its own, so that its first failing command
# fails the test; each case is named on the output first, so the last one
# named is the one that failed. Inside a check, "a && b" lets a failing a
# pass unseen: give each expectation a line of its own.
check_cases() {
  local check=$1 case fields
  shift
  local cases=("$@")
  [ "$#" -gt 0 ] || mapfile -t cases
  for case in "${cases[@]}"; do
    [[ -z $case || $case == '#'* ]] && continue
    echo "case: $case"
    # The '|' behind the last field keeps an empty last field.
    IFS='|' read -ra fields <<<"$case|"
    "$check" "${fields[@]}"
  done
}

# Skips the test where the fault shim was not built: a Windows build is
# given the one of a native build, which the Wine loader takes in.
# no_kernel_copy FILE: the fault shim's rules that refuse every way in which
# the kernel copies from or to FILE (a clone, copy_file_range, sendfile), so
# that reads and writes do the copy.
no_kernel_copy() {
  echo "ficlonerange:$1:1+:95,copy_file_range:$1:1+:18,sendfile:$1:1+:22"
}

# hold_kernel_copy FILE: the fault shim's rules that hold the first copy of
# the kernel from or to FILE (see start_held); a clone is refused, so that
# the copy is a call that can be held.
hold_kernel_copy() {
  echo "ficlonerange:$1:1+:95,copy_file_range:$1:1:hold"
}

skip_without_fault_shim() {
  [ -f "${FERRIX_FAULT_SHIM-}" ] || skip "no fault shim (a native build makes it)"
}

skip_unless_posix() {
  [ "$FERRIX_PLATFORM" = posix ] || skip "${1:-POSIX only}"
}

skip_unless_windows() {
  [ "$FERRIX_PLATFORM" = windows ] || skip "${1:-Windows only}"
}

# Expects the usage screen of $FERRIX_NAME, followed by the lines given.
expect_usage() {
  local lines=()
  mapfile -t lines < <(usage_lines "$FERRIX_NAME")
  expect_lines "${lines[@]}" "$@"
}

# The expected stdout of --help: the usage screen, an empty line and the
# lines on the rest, then the lines given.
expect_full_help() {
  local more=()
  mapfile -t more < <(more_help_lines)
  expect_usage "" "${more[@]}" "$@"
}
