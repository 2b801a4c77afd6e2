# Why a file could not be opened, read or written: one line on standard
# error behind the fixed message on standard output, which stays exactly as
# it is. The reason is the system's own text (here in the C locale), or the
# program's own words where the refusal is its own rule. A third name, which
# the fixed interface ignores, is said to be ignored, on standard error too.

load helpers

setup_file() {
  make_private_locales de_DE
}

fixture() {
  make_pattern in.bin 3000
  cp in.bin in.orig
  mkdir folder
}

# expect_stderr LINE...: standard error holds exactly these lines, each
# ended by CR LF.
expect_stderr() {
  expect_lines_in "$BATS_TEST_TMPDIR/stderr" "$@"
}

# check_reason ARGS STDOUT-LINE POSIX-REASON WINDOWS-REASON: the run fails
# with the line on standard output and 'ferrix: "NAME": REASON' on standard
# error, NAME being the argument, as typed, whose upper-cased form the line
# quotes. The reasons are the system's texts, which differ between the
# systems; the program's own words do not.
check_reason() {
  local args reason=$3 quoted name='' arg
  read -ra args <<<"$1"
  [ "$FERRIX_PLATFORM" = windows ] && reason=$4
  run_ferrix "${args[@]}"
  expect_status 1
  expect_lines "*** ERROR: $2"
  quoted=$(sed -E 's/^[^"]*"([^"]*)".*/\1/' <<<"$2")
  for arg in "${args[@]}"; do
    # A map's name is shown as typed, the files' upper-cased.
    [ "${arg^^}" = "$quoted" ] || [ "$arg" = "$quoted" ] && name=$arg
  done
  [ -n "$name" ]
  expect_stderr "ferrix: \"$name\": $reason"
}

@test "a refused open says why on standard error, standard output unchanged" {
  check_cases check_reason <<'CASES'
# arguments|line on standard output|POSIX reason|Windows reason
missing.bin out.bin|Cannot open "MISSING.BIN" !|No such file or directory|File not found
Missing.Bin out.bin|Cannot open "MISSING.BIN" !|No such file or directory|File not found
folder out.bin|Cannot open "FOLDER" !|Is a directory|Access denied
in*.bin out.bin|Cannot open "IN*.BIN" !|a name holding * or ? opens no file|a name holding * or ? opens no file
in.bin nowhere/out.bin|Cannot open/create "NOWHERE/OUT.BIN" !|No such file or directory|Path not found
in.bin folder|Cannot open/create "FOLDER" !|Is a directory|Access denied
in.bin out?.bin|Cannot open/create "OUT?.BIN" !|a name holding * or ? opens no file|a name holding * or ? opens no file
in.bin in.bin|Cannot open/create "IN.BIN" !|the same file as the source|the same file as the source
# A map that cannot be written, before anything else is made.
in.bin out.bin -map nowhere/out.map|Cannot write "nowhere/out.map" !|No such file or directory|Path not found
CASES
  # Nothing was made or changed.
  [ "$(ls -A | grep -vx -e in.bin -e in.orig -e folder -e stdout -e stderr \
    -e expected)" = "" ] || { ls -A; return 1; }
  [ -z "$(ls -A folder)" ]
  cmp in.orig in.bin
}

@test "the system's reason comes in the user's language" {
  skip_unless_posix "glibc's translations"
  [ -f /usr/share/locale/de/LC_MESSAGES/libc.mo ] ||
    skip "glibc's German texts are not installed (package libc-l10n)"
  use_locale de_DE.UTF-8
  run_ferrix missing.bin out.bin
  expect_status 1
  expect_lines '*** ERROR: Cannot open "MISSING.BIN" !'
  expect_stderr 'ferrix: "missing.bin": Datei oder Verzeichnis nicht gefunden'
}

@test "a destination that is standard output's file is refused with that reason" {
  skip_unless_posix "/dev/stdout names standard output's file on POSIX"
  run_ferrix in.bin /dev/stdout
  expect_status 1
  expect_lines '*** ERROR: Cannot open/create "/DEV/STDOUT" !'
  expect_stderr 'ferrix: "/dev/stdout": standard output'"'"'s file'
}

@test "a destination locked by another program is in use" {
  skip_unless_posix "flock(1) holds the lock that stands in for Windows' sharing"
  command -v flock >/dev/null || skip "flock (util-linux) is not installed"
  cp in.bin out.bin
  status=0
  flock out.bin $FERRIX_LAUNCHER "$FERRIX" in.bin out.bin -d 5 </dev/null \
    >stdout 2>stderr || status=$?
  expect_status 1
  expect_lines '*** ERROR: Cannot open/create "OUT.BIN" !'
  expect_stderr 'ferrix: "out.bin": in use: opened by another program'
  cmp in.bin out.bin
}

@test "a failed write and a failed read give the system's reason" {
  skip_unless_posix "/dev/full and the fault shim"
  skip_without_fault_shim
  run_ferrix in.bin /dev/full
  expect_status 1
  expect_lines '*** ERROR: Cannot write "/DEV/FULL" !'
  expect_stderr 'ferrix: "/dev/full": No space left on device'
  FERRIX_FAULTS=$(no_kernel_copy in.bin),read:in.bin:1+:5 \
    LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix in.bin out.bin
  expect_status 1
  expect_lines '*** ERROR: Cannot read "IN.BIN" !'
  expect_stderr 'ferrix: "in.bin": Input/output error'
}

@test "a third name is said to be ignored, and the copy goes on as before" {
  # Upper case: Windows creates a missing destination under that name.
  run_ferrix in.bin OUT.BIN 16 -l 4
  expect_status 0
  expect_lines
  expect_stderr 'ferrix: "16" is ignored: only the first two names count; offsets go behind -s, -l or -d'
  expect_hex OUT.BIN 00010203
  run_ferrix in.bin OUT.BIN more.bin 0x10 -l 2
  expect_status 0
  expect_lines
  expect_stderr \
    'ferrix: "more.bin" is ignored: only the first two names count; offsets go behind -s, -l or -d' \
    'ferrix: "0x10" is ignored: only the first two names count; offsets go behind -s, -l or -d'
  expect_hex OUT.BIN 00010203
}
