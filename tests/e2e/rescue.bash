# Shared by the rescue suites (rescue*.bats): the source in.bin, old
# destinations, the fault shim's rules and what a rescue must leave.

# Every rescue suite starts with in.bin and two old destinations whose bytes
# differ from the source's at every offset, a longer and a shorter one.
fixture() {
  make_pattern in.bin 40000
  make_other_pattern long.bin 50000
  head -c 20000 long.bin >short.bin
}

# run_faulted RULES ARGS...: runs the program with the shim's rules.
run_faulted() {
  local rules=$1
  shift
  FERRIX_FAULTS=$rules LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix "$@"
}

# expected_merge BEFORE SOFF DOFF LENGTH RANGE...: prints what a rescue of
# in.bin must leave in a destination that held the file BEFORE ("none" for
# none): LENGTH bytes (0: to the end) from SOFF go to DOFF ("eof": the end),
# except the source bytes in the ranges FIRST-LAST, which keep the old byte
# at their place or, beyond the old end, become zero bytes.
expected_merge() {
  perl -e '
    sub slurp { local $/; open my $f, "<", $_[0] or return ""; binmode $f; <$f> }
    my ($before, $soff, $doff, $length, @ranges) = @ARGV;
    my $src = slurp("in.bin");
    my $old = slurp($before);
    $doff = length $old if $doff eq "eof";
    $length = length($src) - $soff if $length == 0;
    my $out = $old;
    $out .= "\0" x ($doff - length $out) if length $out < $doff;
    for my $i (0 .. $length - 1) {
      my ($s, $d) = ($soff + $i, $doff + $i);
      my $bad = grep { my ($f, $l) = split /-/; $f <= $s && $s <= $l } @ranges;
      if (!$bad) { substr($out, $d, 1) = substr($src, $s, 1) }
      elsif ($d >= length $old) { substr($out, $d, 1) = "\0" }
    }
    binmode STDOUT;
    print $out;
  ' "$@"
}

# expect_rescue_lines RANGE...: the warning for each range FIRST-LAST, then
# the error with their total and exit code 1; none and 0 without ranges.
expect_rescue_lines() {
  local lines=() range total=0
  for range in "$@"; do
    lines+=("*** Warning: Cannot read bytes ${range%-*} to ${range#*-} of \"IN.BIN\" !")
    total=$((total + ${range#*-} - ${range%-*} + 1))
  done
  if [ "$total" -gt 0 ]; then
    lines+=("*** ERROR: $total bytes of \"IN.BIN\" could not be read !")
    expect_status 1 || return 1
  else
    expect_status 0 || return 1
  fi
  expect_lines "${lines[@]}"
}

# expect_out_merge BEFORE SOFF DOFF LENGTH RANGE...: OUT.BIN holds exactly
# what expected_merge gives.
expect_out_merge() {
  expected_merge "$@" >expected.bin
  if ! cmp expected.bin OUT.BIN; then
    echo "OUT.BIN: $(stat -c %s OUT.BIN) bytes, expected $(stat -c %s expected.bin)"
    return 1
  fi
}


# map_body FILE: the map FILE from its status line on, without the heading,
# whose last line names the destination's file on this machine.
map_body() {
  sed -n '/^# current_pos/,$p' "$1" | tail -n +2
}
