# -rescue: unreadable sectors of the source, made so by the fault shim, do
# not stop the copy. Every readable byte lands at its own offset, an
# unreadable one leaves what the destination held there before the run (zero
# bytes where it held nothing), and the unreadable ranges are reported.
# Neighbours: a rescue of a disk's sectors in rescue_disk_sectors.bats; read
# errors that end a plain copy in read_write_faults.bats,
# kernel_copy_faults.bats, source_ends_early.bats and failing_medium.bats.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  make_pattern in.bin 40000
  # Old destination bytes that differ from the source's at every offset: a
  # longer destination and a shorter one.
  perl -e 'print map { chr((7 * $_ + 3) % 256) } 0 .. 49999' >long.bin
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
    expect_status 1
  else
    expect_status 0
  fi
  expect_lines "${lines[@]}"
}

# expect_out_merge BEFORE SOFF DOFF LENGTH RANGE...: out.bin holds exactly
# what expected_merge gives.
expect_out_merge() {
  expected_merge "$@" >expected.bin
  if ! cmp expected.bin out.bin; then
    echo "out.bin: $(stat -c %s out.bin) bytes, expected $(stat -c %s expected.bin)"
    return 1
  fi
}

@test "a rescue without a read error is an ordinary copy" {
  # Upper case: Windows creates a missing destination under that name.
  for before in none long.bin short.bin; do
    rm -f OUT.BIN
    [ "$before" = none ] || cp "$before" OUT.BIN
    run_ferrix in.bin OUT.BIN -rescue -s 100 -d 7
    expect_rescue_lines
    expected_merge "$before" 100 7 0 >expected.bin
    cmp expected.bin OUT.BIN
  done
}

@test "unreadable sectors keep the old bytes in place and every readable byte lands at its offset" {
  skip_unless_posix "the fault shim is an LD_PRELOAD library"
  local r=read:in.bin
  # Rules on single reads need the copy done by reads: the kernel's is
  # refused there. An unreadable range fails the kernel's copy as well.
  local k=sendfile:in.bin:1+:22
  # Each case: the destination before | the shim's rules | -s | -d | -l |
  # the unreadable ranges that must be reported (512-byte sectors).
  while IFS='|' read -r before rules soff doff length ranges; do
    rm -f out.bin before.bin
    [ "$before" = none ] || cp "$before" out.bin
    [ "$before" = none ] || cp "$before" before.bin
    local place=(-d "$doff")
    [ "$doff" = eof ] && place=(-deof)
    run_faulted "$rules" in.bin out.bin -rescue -s "$soff" "${place[@]}" -l "$length"
    # shellcheck disable=SC2086
    {
      expect_rescue_lines $ranges &&
        expect_out_merge before.bin "$soff" "$doff" "$length" $ranges
    } || { echo "case: $before|$rules|$soff|$doff|$length|$ranges"; return 1; }
  done <<CASES
long.bin|$r:@1024-1535:5|0|0|0|1024-1535
long.bin|$r:@1024-1535:5,$r:@20480-21503:5|0|0|0|1024-1535 20480-21503
none|$r:@1000-1100:5|0|0|0|512-1535
none|$r:@16380-16390:5|0|0|0|15872-16895
long.bin|$r:@16000-16000:5|0|0|0|15872-16383
long.bin|$r:@0-200:5|100|0|0|100-511
long.bin|$r:@39990-39999:5|0|0|0|39936-39999
short.bin|$r:@1024-1535:5,$r:@30720-31231:5|0|0|0|1024-1535 30720-31231
short.bin|$r:@20000-20100:5|0|0|0|19968-20479
long.bin|$r:@2048-2559:5|0|eof|0|2048-2559
short.bin|$r:@2048-2559:5|0|30000|5000|2048-2559
long.bin|$r:@100-200:5|30000|0|5000|
long.bin|$k,$r:1:5|0|0|0|
long.bin|$k,$r:1+:5|0|0|0|0-39999
none|$k,$r:1+:5|0|0|0|0-39999
long.bin|$r:@5000-5000:5,$k,$r:1+:short|0|0|0|4608-5119
long.bin|$r:@5000-5000:5,$k,$r:1+:eintr-once|0|0|0|4608-5119
CASES
}

@test "a second pass fills in what the first could not read and keeps what it did" {
  skip_unless_posix "the fault shim is an LD_PRELOAD library"
  local r=read:in.bin
  run_faulted "$r:@1024-1535:5,$r:@20480-20991:5" in.bin out.bin -rescue
  expect_rescue_lines 1024-1535 20480-20991
  expect_out_merge none 0 0 0 1024-1535 20480-20991
  cp out.bin before.bin

  # Another drive: the first range still fails, the second reads now, and a
  # sector the first pass read fails.
  run_faulted "$r:@1024-1535:5,$r:@30720-31231:5" in.bin out.bin -rescue
  expect_rescue_lines 1024-1535 30720-31231
  expect_out_merge before.bin 0 0 0 1024-1535 30720-31231
  cmp -n 1024 in.bin out.bin
  cmp -i 1536 in.bin out.bin

  run_faulted "$r:@30720-31231:5" in.bin out.bin -rescue
  expect_rescue_lines 30720-31231
  cmp in.bin out.bin
}

@test "without -rescue a read error still ends the run at once" {
  skip_unless_posix "the fault shim is an LD_PRELOAD library"
  cp long.bin out.bin
  run_faulted read:in.bin:@20000-20000:5 in.bin out.bin
  expect_status 1
  expect_lines '*** ERROR: Cannot read "IN.BIN" !'
  head -c 16384 in.bin >expected.bin
  tail -c +16385 long.bin >>expected.bin
  cmp expected.bin out.bin
}

@test "a failing warning line inside the copy becomes Input/Output !" {
  skip_unless_posix "the fault shim is an LD_PRELOAD library"
  cp long.bin out.bin
  cp long.bin before.bin
  # Standard output is a character device, so each line is written at once
  # and the shim copies what goes through into "shown".
  status=0
  FERRIX_FAULTS=read:in.bin:@1024-1535:5,write:1:1:28 \
    FERRIX_FAULT_TEE=$BATS_TEST_TMPDIR/shown LD_PRELOAD=$FERRIX_FAULT_SHIM \
    "$FERRIX" in.bin out.bin -rescue </dev/null >/dev/null || status=$?
  expect_status 1
  expect_lines_in shown '*** ERROR: Input/Output !'
  expect_out_merge before.bin 0 0 0 1024-1535
}

@test "a source name with control bytes shows them as '?' in the rescue's lines" {
  skip_unless_posix "the fault shim is an LD_PRELOAD library"
  local name=$'in\e[2J.bin'
  cp in.bin "$name"
  run_faulted "read:$name:@1024-1535:5" "$name" out.bin -rescue
  expect_status 1
  expect_lines '*** Warning: Cannot read bytes 1024 to 1535 of "IN?[2J.BIN" !' \
    '*** ERROR: 512 bytes of "IN?[2J.BIN" could not be read !'
}
