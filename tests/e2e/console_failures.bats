#!/usr/bin/env bats
# Standard output and input that fail: the guard around the copy job and the
# last-resort report. Faults are real (closed descriptors, /dev/full, a pipe
# without reader) or injected by the fault shim, which can also copy what
# reaches standard output into the file "shown".

load helpers

setup_file() {
  [ "$FERRIX_PLATFORM" = windows ] || return 0
  # Private locales, which pick Wine's code page: 932 under Japanese, the
  # UTF-8 code page under Hindi; C.UTF-8 gives 1252.
  make_private_locales ja_JP hi_IN
}

# Runs the program with standard output sent to $1 and standard input taken
# from $2. Each is a path or "closed"; standard output may also be "pipe", a
# pipe whose reader copies it into the file "stdout". With FERRIX_FAULTS set,
# the fault shim is loaded and the bytes that reach standard output are also
# appended to "shown". The exit code lands in $status, stderr in "stderr".
run_console() {
  local out=$1
  shift
  if [ -n "${FERRIX_FAULTS:-}" ]; then : >"$BATS_TEST_TMPDIR/shown"; fi
  set +e
  if [ "$out" = pipe ]; then
    console_child - "$@" | cat >"$BATS_TEST_TMPDIR/stdout"
    status=${PIPESTATUS[0]}
  else
    console_child "$out" "$@"
    status=$?
  fi
  set -e
}

console_child() {
  local out=$1 in=$2
  shift 2
  (
    if [ -n "${FERRIX_FAULTS:-}" ]; then
      export LD_PRELOAD=$FERRIX_FAULT_SHIM
      export FERRIX_FAULT_TEE=$BATS_TEST_TMPDIR/shown
    fi
    case $in in
      closed) exec <&- ;;
      *) exec <"$in" ;;
    esac
    case $out in
      closed) exec >&- ;;
      -) ;;
      *) exec >"$out" ;;
    esac
    exec $FERRIX_LAUNCHER "$FERRIX" "$@" 2>"$BATS_TEST_TMPDIR/stderr"
  )
}

# Runs the program with standard output on a pipe whose reader has already
# gone, and with SIGPIPE at its default action, which would kill it silently.
run_broken_pipe() {
  set +e
  perl -e 'pipe(my $r, my $w) or die; close $r;
    open(STDOUT, ">&", $w) or die; $SIG{PIPE} = "DEFAULT"; exec @ARGV' \
    $FERRIX_LAUNCHER "$FERRIX" "$@" </dev/null 2>"$BATS_TEST_TMPDIR/stderr"
  status=$?
  set -e
}

# The last-resort report of a failure of kind $1 with the message line $2,
# its address written as XXXXXXXX (see expect_console).
report() {
  printf 'Exception %s im Modul %s bei XXXXXXXX.\n%s' "$1" "$FERRIX_NAME" "$2"
}

# expect_lines_in for console text holding a report: its address must be
# eight upper-case hexadecimal digits, which are replaced by XXXXXXXX.
expect_console() {
  local file=$1
  shift
  perl -pe 's/(Exception \S+ im Modul .+ bei )[0-9A-F]{8}\.$/${1}XXXXXXXX./' \
    "$file" >"$BATS_TEST_TMPDIR/normalised"
  expect_lines_in "$BATS_TEST_TMPDIR/normalised" "$@"
}

expect_no_stderr() {
  if [ -s "$BATS_TEST_TMPDIR/stderr" ]; then
    cat "$BATS_TEST_TMPDIR/stderr"
    return 1
  fi
}

# A standard output that takes no line at all: whatever the run prints ends
# it with exit code 1, and a run that prints nothing is unharmed.
expect_no_line_taken() {
  local out=$1
  make_pattern src.bin 100

  # The usage screen fails at its first line; 1 instead of 0.
  run_console "$out" /dev/null -?
  expect_status 1
  expect_no_stderr

  # The warning fails inside the guard, and so does "Input/Output !": the
  # destination is never created.
  run_console "$out" /dev/null src.bin dst.bin -l 500
  expect_status 1
  [ ! -e dst.bin ]

  run_console "$out" /dev/null src.bin dst.bin
  expect_status 0
  cmp src.bin dst.bin
  rm dst.bin

  # Every byte is copied, then the prompt of the pause fails.
  run_console "$out" /dev/null src.bin dst.bin -debug
  expect_status 1
  cmp src.bin dst.bin
  expect_no_stderr
}

@test "closed standard output: the first line printed fails the run" {
  skip_unless_posix "Wine puts a descriptor of its own where a standard stream is closed"
  expect_no_line_taken closed
}

@test "/dev/full as standard output: every line fails at once" {
  skip_unless_posix "/dev/full"
  expect_no_line_taken /dev/full
}

@test "a pipe whose reader has gone is a console failure, not a kill" {
  make_pattern src.bin 100

  # The usage screen is longer than the buffer, so a write fails during it.
  run_broken_pipe -?
  expect_status 1
  expect_no_stderr

  # The warning is still in the buffer when the copy ends; the failed write
  # at the end of the process is ignored.
  run_broken_pipe src.bin DST.BIN -l 500
  expect_status 0
  cmp src.bin DST.BIN
  expect_no_stderr
}

@test "on a character device each line is written when complete" {
  skip_unless_posix "the fault shim"
  run_console "$BATS_TEST_TMPDIR/stdout" /dev/null -?
  local first
  first=$(head -n 1 stdout | tr -d '\r')

  FERRIX_FAULTS=write:1:2:232 run_console /dev/null /dev/null -?
  expect_status 1
  expect_console shown "$first" "$(report EInOutError 'I/O-Fehler 232.')"
}

# check_failure_text ERRNO TEXT: a write to standard output that fails with
# ERRNO ends the run with the report of the console failure, whose message
# is TEXT and a period.
check_failure_text() {
  FERRIX_FAULTS=write:1:1:$1 run_console /dev/null /dev/null -?
  expect_status 1
  expect_console shown "$(report EInOutError "$2.")"
}

@test "a failed write to standard output shows the text of its error" {
  skip_unless_posix "the fault shim on standard output"
  # Errors of one meaning share a text; the rest show their number.
  check_cases check_failure_text <<'CASES'
2|Datei nicht gefunden
13|Dateizugriff verweigert
1|Dateizugriff verweigert
24|Zu viele Dateien geöffnet
23|Zu viele Dateien geöffnet
28|Kapazität der Diskette/Festplatte erschöpft
5|I/O-Fehler 5
32|I/O-Fehler 32
122|I/O-Fehler 122
CASES
}

# check_code_page_text LOCALE CHARSET ERRNO TEXT: under LOCALE, a write to
# standard output, a file, that fails with ERRNO (which Wine turns into a
# Windows error code) ends the run with the report of the console failure,
# whose message is TEXT, given in UTF-8, in CHARSET, and a period.
check_code_page_text() {
  local launcher=$FERRIX_LAUNCHER
  [ "$1" = C.UTF-8 ] && FERRIX_LAUNCHER="env LC_ALL=C.UTF-8 $launcher"
  [ "$1" = C.UTF-8 ] || use_locale "$1"
  FERRIX_FAULTS=write:stdout:1:$3 \
    run_console "$BATS_TEST_TMPDIR/stdout" /dev/null -?
  FERRIX_LAUNCHER=$launcher
  expect_status 1
  expect_console stdout "$(report EInOutError "$(printf '%s.' "$4" |
    iconv -f UTF-8 -t "$2")")"
}

@test "the report's German text comes in the code page it is shown in" {
  skip_unless_windows "POSIX shows the texts in UTF-8 (see above)"
  skip_without_fault_shim
  # ENOTDIR and EMFILE reach the program as the codes 3 and 4. Code page
  # 932 lacks the umlauts: each is a '?', never a look-alike.
  check_cases check_code_page_text <<'CASES'
C.UTF-8|CP1252|20|Ungültiger Dateiname
C.UTF-8|CP1252|24|Zu viele Dateien geöffnet
C.UTF-8|CP1252|2|Datei nicht gefunden
hi_IN.UTF-8|UTF-8|20|Ungültiger Dateiname
hi_IN.UTF-8|UTF-8|24|Zu viele Dateien geöffnet
ja_JP.UTF-8|CP932|20|Ung?ltiger Dateiname
ja_JP.UTF-8|CP932|24|Zu viele Dateien ge?ffnet
ja_JP.UTF-8|CP932|13|Dateizugriff verweigert
CASES
}

@test "files and pipes collect standard output in 128-byte blocks" {
  skip_unless_posix "the fault shim"
  run_console "$BATS_TEST_TMPDIR/stdout" /dev/null -?
  head -c 128 stdout >block
  local kind
  for kind in "$BATS_TEST_TMPDIR/stdout" pipe; do
    # The second block fails; the line that fills it raises the failure,
    # and the report follows the first block directly.
    FERRIX_FAULTS=write:1:2:232 run_console "$kind" /dev/null -?
    expect_status 1
    head -c 128 stdout | cmp - block
    tail -c +129 stdout >rest
    expect_console rest "$(report EInOutError 'I/O-Fehler 232.')"
  done

  # The warning waits in the buffer until the process ends, where the
  # failed write is ignored.
  make_pattern src.bin 100
  FERRIX_FAULTS=write:1:1+:28 \
    run_console "$BATS_TEST_TMPDIR/stdout" /dev/null src.bin dst.bin -l 500
  expect_status 0
  cmp src.bin dst.bin
}

@test "a write to standard output that a signal interrupts is made again" {
  skip_unless_posix "the fault shim"
  run_console "$BATS_TEST_TMPDIR/stdout" /dev/null -?
  cp stdout usage
  make_pattern src.bin 100
  local out
  for out in "$BATS_TEST_TMPDIR/stdout" pipe /dev/null; do
    # The usage screen takes several writes; two of them are interrupted.
    FERRIX_FAULTS=write:1:1:eintr-once,write:1:3:eintr-once \
      run_console "$out" /dev/null -?
    expect_status 0
    cmp usage shown
    # On a file or a pipe, the warning is written when the process ends.
    FERRIX_FAULTS=write:1:1:eintr-once \
      run_console "$out" /dev/null src.bin dst.bin -l 500
    expect_status 0
    expect_lines_in shown \
      "$shortened"
    cmp src.bin dst.bin
    rm dst.bin
  done
}

@test "a failure outside the guard is reported without the debug pause" {
  skip_unless_posix "the fault shim"
  local full='Kapazität der Diskette/Festplatte erschöpft.'

  FERRIX_FAULTS=write:1:1:28 run_console /dev/null /dev/null -debug -?
  expect_status 1
  expect_console shown "$(report EInOutError "$full")"

  make_pattern src.bin 100
  FERRIX_FAULTS=write:1:1:28 \
    run_console /dev/null /dev/null src.bin dst.bin -debug
  expect_status 1
  expect_console shown "$(report EInOutError "$full")"
  cmp src.bin dst.bin
}

@test "a failed line inside the guard becomes Input/Output !" {
  skip_unless_posix "the fault shim"
  make_pattern src.bin 100
  mkdir folder
  local args
  for args in "src.bin dst.bin -l 500" "missing.bin dst.bin" \
    "src.bin dst.bin -s 500" "src.bin folder"; do
    # shellcheck disable=SC2086
    FERRIX_FAULTS=write:1:1:28 run_console /dev/null /dev/null $args
    expect_status 1
    expect_console shown '*** ERROR: Input/Output !'
    [ ! -e dst.bin ]
  done

  # The handler's own line fails too: the last resort reports that failure.
  FERRIX_FAULTS=write:1:1:28,write:1:2:5 \
    run_console /dev/null /dev/null src.bin dst.bin -l 500
  expect_status 1
  expect_console shown "$(report EInOutError 'I/O-Fehler 5.')"
  [ ! -e dst.bin ]
}

@test "after a failed line inside the guard no file is open during the pause" {
  skip_unless_posix "the fault shim and /proc"
  [ -d /proc/self/fd ] || skip "no /proc"
  make_pattern src.bin 100
  mkfifo pause
  (
    export LD_PRELOAD=$FERRIX_FAULT_SHIM FERRIX_FAULTS=write:1:1:28
    export FERRIX_FAULT_TEE=$BATS_TEST_TMPDIR/shown
    exec "$FERRIX" src.bin dst.bin -l 500 -debug <pause >/dev/null
  ) &
  local pid=$! writer
  exec {writer}>pause
  local tries
  for tries in $(seq 100); do
    grep -q 'Press key' shown 2>/dev/null && break
    sleep 0.1
  done
  ls -l "/proc/$pid/fd/" >open_files
  exec {writer}>&-
  set +e
  wait "$pid"
  status=$?
  set -e

  expect_status 1
  expect_console shown '*** ERROR: Input/Output !' '<Press key>'
  if grep -e src.bin -e dst.bin open_files; then return 1; fi
  [ ! -e dst.bin ]
}

@test "-debug with a closed standard input after a failed copy" {
  skip_unless_posix "Wine puts a descriptor of its own where a standard stream is closed"
  run_console "$BATS_TEST_TMPDIR/stdout" closed missing.bin dst.bin -debug
  expect_status 1
  expect_console stdout \
    '*** ERROR: Cannot open "MISSING.BIN" !' \
    '<Press key>' \
    '*** ERROR: Input/Output !' \
    '<Press key>' \
    "$(report EInOutError 'I/O-Fehler 104.')"
  [ ! -e dst.bin ]
}

@test "-debug with a closed standard input after a completed copy" {
  skip_unless_posix "Wine puts a descriptor of its own where a standard stream is closed"
  make_pattern src.bin 100
  run_console "$BATS_TEST_TMPDIR/stdout" closed src.bin dst.bin -debug
  expect_status 1
  expect_console stdout '<Press key>' "$(report EInOutError 'I/O-Fehler 104.')"
  cmp src.bin dst.bin
}

@test "-debug with a failing read after a completed copy" {
  skip_unless_posix "the fault shim"
  make_pattern src.bin 100
  # EIO has no text of its own here: only the generic message.
  FERRIX_FAULTS=read:0:1:5 \
    run_console "$BATS_TEST_TMPDIR/stdout" /dev/null src.bin dst.bin -debug
  expect_status 1
  expect_console stdout '<Press key>' "$(report EInOutError 'I/O-Fehler 5.')"
  cmp src.bin dst.bin
}

@test "memory that runs out is reported like any other uncaught failure" {
  skip_unless_posix "the fault shim"
  [ -z "${ASAN_OPTIONS:-}" ] || skip "the sanitizer's allocator stands in for malloc"
  local long
  long=$(head -c 100000 /dev/zero | tr '\0' 7)
  LD_PRELOAD=$FERRIX_FAULT_SHIM FERRIX_FAULT_MALLOC_OVER=50000 \
    run_ferrix A B -l "$long"
  expect_status 1
  [ ! -s stderr ]
  expect_console stdout "$(report std::bad_alloc std::bad_alloc.)"
}
