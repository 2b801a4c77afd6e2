# -progress: the progress of a long copy on standard error, redrawn in place
# on a terminal and as plain lines elsewhere, never on standard output, and
# a summary of what was done as the last line, also of a short copy. The
# fault shim delays every read by 5 ms, which stretches a copy of 400 blocks
# to about two seconds.

load helpers

# The size of the slowed copy: 400 blocks.
big=6553600

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern small.bin 1000
}

make_big() {
  skip_unless_posix "the fault shim is an LD_PRELOAD library"
  head -c "$big" /dev/urandom >big.bin
}

# The rules that slow every read of big.bin, after the rules given; the
# kernel's copy is refused, so that reads do the copy.
slowing() {
  echo "${1:+$1,}$(no_kernel_copy big.bin),read:big.bin:1+:delay"
}

# A progress line as the program writes it, without its line end: of a copy,
# or of a rescue, which names its phase, tells the share settled in
# hundredths and counts rescued and bad bytes.
amount='[0-9]+ of [0-9]+ bytes \([0-9]+%\)'
settled='[0-9]+ of [0-9]+ bytes \(([0-9]{1,2}\.[0-9]{2}|100)%\)'
rate='[0-9]+( B|\.[0-9] [KMGTP]iB)/s'
duration='[0-9]+:[0-9]{2}(:[0-9]{2})?'
progress_line="((copying|trimming|scraping|retrying): $settled, [0-9]+ rescued, \
[0-9]+ bad|$amount), $rate, $duration elapsed, ($duration|--:--) left"
# The summary's time: seconds with a tenth, or as the progress line's.
took="([0-9]+\.[0-9] s|$duration)"

# Milliseconds since some fixed time, to bound how often lines came.
now_ms() {
  echo $(($(date +%s%N) / 1000000))
}

# run_slowed_copy COMMAND...: runs the command, which copies big.bin to
# out.bin, and leaves its duration in milliseconds in $elapsed; the copy
# must be complete, with nothing on standard output.
run_slowed_copy() {
  local start
  start=$(now_ms)
  "$@"
  elapsed=$(($(now_ms) - start))
  expect_status 0
  expect_lines
  cmp big.bin out.bin
}

# expect_summary FILE SUMMARY: the last line of FILE is "ferrix: " and a
# summary that matches SUMMARY; it is taken off the file.
expect_summary() {
  local file=$1 summary=$2
  tail -n 1 "$file" | grep -Eqx "ferrix: $summary" || {
    echo "last line: $(tail -n 1 "$file"), expected the summary $summary"
    return 1
  }
  sed -i '$d' "$file"
}

# expect_progress_lines FILE MIN MAX LAST: FILE holds between MIN and MAX
# progress lines, each matching progress_line, the last matching LAST.
expect_progress_lines() {
  local file=$1 min=$2 max=$3 last=$4 count
  count=$(grep -c '' "$file")
  if [ "$count" -lt "$min" ] || [ "$count" -gt "$max" ]; then
    echo "$count progress lines, expected $min to $max:"
    cat -A "$file"
    return 1
  fi
  if grep -Evx "$progress_line" "$file"; then
    echo "lines above are no progress lines"
    return 1
  fi
  tail -n 1 "$file" | grep -Eqx "$last" || {
    echo "last line: $(tail -n 1 "$file"), expected $last"
    return 1
  }
}

# run_on_terminal COMMAND: runs the shell command with standard output and
# error on a pseudo-terminal; what reaches the terminal lands in "terminal".
run_on_terminal() {
  command -v script >/dev/null || skip "script (util-linux) is not installed"
  status=0
  script -qfec "$1" /dev/null </dev/null >terminal || status=$?
}

@test "without -progress nothing reaches standard error, also in a long copy" {
  run_ferrix small.bin out.bin
  expect_status 0
  [ ! -s stderr ]
  make_big
  FERRIX_FAULTS=$(slowing) LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix big.bin out.bin
  expect_status 0
  expect_lines
  [ ! -s stderr ]
  cmp big.bin out.bin
}

# check_summary ARGS DONE REST PIECE: the run of small.bin into OUT.BIN with ARGS
# and -progress, which ends within its first second, succeeds with nothing
# on standard output and no progress line: standard error holds the
# summary alone, DONE, the time and rate, then REST where given; OUT.BIN
# holds the PIECE (as expect_pieces takes it).
check_summary() {
  local args
  read -ra args <<<"$1"
  rm -f OUT.BIN
  # Upper case: Windows creates a missing destination under that name.
  run_ferrix small.bin OUT.BIN "${args[@]}" -progress
  expect_status 0
  expect_lines
  [ "$(grep -c '' stderr)" -eq 1 ] || { cat stderr; return 1; }
  tr -d '\r' <stderr >lines
  expect_summary lines "$2 in $took(, $rate)?${3:+; $3}"
  expect_pieces OUT.BIN "$4"
}

@test "a copy that ends within its first second shows no progress, only the summary" {
  check_cases check_summary <<'CASES'
# arguments|what was done|the rest|OUT.BIN
|copied 1000 bytes||small.bin
-rescue|rescued 1000 of 1000 bytes|0 bad, 0 untried|small.bin
-l 10 -s 5|copied 10 bytes||small.bin:5:10
-rescue -s 100|rescued 900 of 900 bytes|0 bad, 0 untried|small.bin:100
CASES
}

@test "redirected, progress comes as plain lines and a final line" {
  make_big
  local elapsed
  FERRIX_FAULTS=$(slowing) LD_PRELOAD=$FERRIX_FAULT_SHIM \
    run_slowed_copy run_ferrix big.bin out.bin -progress
  # Every line ends with CR LF and no CR stands anywhere else.
  perl -0777 -ne 'exit(/\r(?!\n)/ || !/\r\n\z/ || /(?<!\r)\n/)' stderr || {
    cat -A stderr
    return 1
  }
  tr -d '\r' <stderr >lines
  expect_summary lines "copied $big bytes in $took, $rate"
  # A line once the first second is over, then at most one every five
  # seconds, and the final one.
  expect_progress_lines lines 2 $((2 + elapsed / 5000)) \
    "$big of $big bytes \(100%\), .*"
}

@test "holes of the source count as done, unread" {
  make_big
  # A hole of 1 MiB behind the slowed data, whose read would fail.
  local total=$((big + (1 << 20)))
  truncate -s "$total" big.bin
  [ "$(stat -c %b big.bin)" -lt $((total / 512)) ] ||
    skip "this directory keeps no holes"
  local start elapsed
  start=$(now_ms)
  FERRIX_FAULTS=$(slowing "read:big.bin:@$((big + 1000))-$((big + 1000)):5") \
    LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix big.bin out.bin -progress
  elapsed=$(($(now_ms) - start))
  expect_status 0
  expect_lines
  cmp big.bin out.bin
  tr -d '\r' <stderr >lines
  expect_summary lines "copied $total bytes in $took, $rate"
  expect_progress_lines lines 2 $((2 + elapsed / 5000)) \
    "$total of $total bytes \(100%\), .*"
}

@test "on a terminal, progress is one line redrawn in place, then a final line and the summary" {
  make_big
  local elapsed
  run_slowed_copy run_on_terminal "FERRIX_FAULTS=$(slowing) \
    LD_PRELOAD=$FERRIX_FAULT_SHIM $FERRIX_LAUNCHER $FERRIX big.bin out.bin \
    -progress >stdout"
  # Redraws begin with CR; a line end comes after the final line, and the
  # summary is a line of its own (the terminal makes CR LF of the program's
  # CR LF).
  perl -0777 -ne 'exit(!/\A\r[^\n]*\r\r\nferrix: copied [^\r\n]*\r\r\n\z/)' terminal || {
    cat -A terminal
    return 1
  }
  perl -pe 's/\r\r\n$//; s/^\r//; s/ *\r/\n/g; s/ *$/\n/' terminal | grep -v '^ferrix: ' >lines
  # At most four redraws a second after the first second, and the final.
  expect_progress_lines lines 3 $((2 + 4 * elapsed / 1000)) \
    "$big of $big bytes \(100%\), .*"
}

@test "with -rescue, progress names the phase and counts rescued and bad bytes" {
  make_big
  FERRIX_FAULTS=$(slowing read:big.bin:@100-100:5) \
    LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix big.bin out.bin -progress -rescue
  expect_status 1
  expect_lines '*** Warning: Cannot read bytes 0 to 511 of "BIG.BIN" !' \
    '*** ERROR: 512 bytes of "BIG.BIN" could not be read !'
  tr -d '\r' <stderr >lines
  expect_summary lines \
    "rescued $((big - 512)) of $big bytes in $took, $rate; 512 bad, 0 untried"
  expect_progress_lines lines 2 10 \
    "[a-z]+: $big of $big bytes \(100%\), $((big - 512)) rescued, 512 bad, .*"
}

@test "an error line on the terminal starts below the progress line" {
  make_big
  run_on_terminal "FERRIX_FAULTS=$(slowing read:big.bin:@5000000-5000000:5) \
    LD_PRELOAD=$FERRIX_FAULT_SHIM $FERRIX_LAUNCHER $FERRIX big.bin out.bin -progress"
  expect_status 1
  perl -0777 -ne '
    $error = qr/\*\*\* ERROR: Cannot read "BIG.BIN" !\r\r\n/;
    $reason = qr/ferrix: "big.bin": Input\/output error\r\r\n/;
    exit(!/\A\r[^\n]* left *\r\r\n$error$reason\z/)
  ' terminal || {
    cat -A terminal
    return 1
  }
}

@test "a failing standard error changes nothing" {
  make_big
  local target
  for target in /dev/full closed; do
    rm -f out.bin
    status=0
    if [ "$target" = closed ]; then
      FERRIX_FAULTS=$(slowing) LD_PRELOAD=$FERRIX_FAULT_SHIM \
        $FERRIX_LAUNCHER "$FERRIX" big.bin out.bin -progress \
        </dev/null >stdout 2>&- || status=$?
    else
      FERRIX_FAULTS=$(slowing) LD_PRELOAD=$FERRIX_FAULT_SHIM \
        $FERRIX_LAUNCHER "$FERRIX" big.bin out.bin -progress \
        </dev/null >stdout 2>"$target" || status=$?
    fi
    expect_status 0
    expect_lines
    cmp big.bin out.bin
  done
}

# run_in_columns COLUMNS COMMAND: runs the shell command on a
# pseudo-terminal COLUMNS wide, as run_on_terminal does.
run_in_columns() {
  run_on_terminal "stty cols $1 || exit 1; $2"
}

# expect_redraws_within WIDTH: every progress line drawn on the terminal,
# its covering blanks included, holds fewer than WIDTH characters; the
# summary is a line like any other, which the terminal may wrap.
expect_redraws_within() {
  perl -ne '
    for (grep { !/^ferrix: / } split /[\r\n]+/) {
      if (length >= '"$1"') { print "too wide: $_\n"; $wide = 1 }
    }
    END { exit $wide }
  ' terminal
}

@test "on a terminal, the progress line never reaches the terminal's last column" {
  make_big
  local columns options
  for columns in 60 40; do
    for options in -progress "-progress -rescue"; do
      run_in_columns "$columns" "FERRIX_FAULTS=$(slowing) \
        LD_PRELOAD=$FERRIX_FAULT_SHIM $FERRIX_LAUNCHER $FERRIX big.bin out.bin \
        $options >stdout"
      expect_status 0
      cmp big.bin out.bin
      expect_redraws_within "$columns"
      # The final line still says that all is done.
      grep -q '100%' terminal || { cat -A terminal; return 1; }
    done
  done
}

@test "a terminal that narrows during the copy gets lines of its new width" {
  make_big
  # Twice as long, to leave time on both sides of the change.
  cat big.bin big.bin >twice.bin
  mv twice.bin big.bin
  run_in_columns 120 "(sleep 1.5; stty cols 40 <&2) & FERRIX_FAULTS=$(slowing) \
    LD_PRELOAD=$FERRIX_FAULT_SHIM $FERRIX_LAUNCHER $FERRIX big.bin out.bin \
    -progress -rescue >stdout; wait"
  expect_status 0
  cmp big.bin out.bin
  perl -pe 's/\r\r\n$//; s/^\r//; s/ *\r/\n/g; s/ *$/\n/' terminal |
    grep -v '^ferrix: ' >lines
  # Wide lines first, then, once the terminal has narrowed, short ones.
  head -n 1 lines | grep -Eq '^.{40,}$' || { cat -A terminal; return 1; }
  tail -n 1 lines | grep -Eq '^.{1,39}$' || { cat -A terminal; return 1; }
}
