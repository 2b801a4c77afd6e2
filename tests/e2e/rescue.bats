# -rescue: unreadable sectors of the source, made so by the fault shim, do
# not stop the copy. Every readable byte lands at its own offset, an
# unreadable one leaves what the destination held there before the run (zero
# bytes where it held nothing), and the unreadable ranges are reported.
# Neighbours: a rescue of a disk's sectors in rescue_disk_sectors.bats; read
# errors that end a plain copy in read_write_faults.bats,
# kernel_copy_faults.bats, source_ends_early.bats and failing_medium.bats.

load helpers
load rescue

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

# check_kept BEFORE RULES OFFSET DEST-OFFSET LENGTH RANGES: a rescue of
# in.bin under the shim's RULES with -s OFFSET, -d DEST-OFFSET (or -deof for
# "eof") and -l LENGTH, onto OUT.BIN that holds BEFORE (none: no OUT.BIN),
# reports the unreadable RANGES and keeps the old bytes under them.
check_kept() {
  local before=$1 soff=$3 doff=$4 length=$5
  rm -f OUT.BIN before.bin
  if [ "$before" != none ]; then
    cp "$before" OUT.BIN
    cp "$before" before.bin
  fi
  local place=(-d "$doff")
  if [ "$doff" = eof ]; then place=(-deof); fi
  run_faulted "$2" in.bin OUT.BIN -rescue -s "$soff" "${place[@]}" -l "$length"
  # shellcheck disable=SC2086 # the ranges are words
  expect_rescue_lines $6
  # shellcheck disable=SC2086
  expect_out_merge before.bin "$soff" "$doff" "$length" $6
}

@test "unreadable sectors keep the old bytes in place and every readable byte lands at its offset" {
  skip_without_fault_shim
  local r=read:in.bin
  # Rules on single reads need the copy done by reads: the kernel's is
  # refused there. An unreadable range fails the kernel's copy as well.
  local k
  k=$(no_kernel_copy in.bin)
  # Each case: the destination before | the shim's rules | -s | -d | -l |
  # the unreadable ranges that must be reported (512-byte sectors).
  check_cases check_kept <<CASES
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
long.bin|$r:@5000-5000:5|4096|0|0|4608-5119
short.bin|$r:@25000-25000:5|4096|0|0|24576-25087
long.bin|$k,$r:1:5|0|0|0|
long.bin|$k,$r:1+:5|0|0|0|0-39999
none|$k,$r:1+:5|0|0|0|0-39999
long.bin|$r:@5000-5000:5,$k,$r:1+:short|0|0|0|4608-5119
long.bin|$r:@5000-5000:5,$k,$r:1+:eintr-once|0|0|0|4608-5119
CASES
}

@test "a second pass fills in what the first could not read and keeps what it did" {
  skip_without_fault_shim
  local r=read:in.bin
  run_faulted "$r:@1024-1535:5,$r:@20480-20991:5" in.bin OUT.BIN -rescue
  expect_rescue_lines 1024-1535 20480-20991
  expect_out_merge none 0 0 0 1024-1535 20480-20991
  cp OUT.BIN before.bin

  # Another drive: the first range still fails, the second reads now, and a
  # sector the first pass read fails.
  run_faulted "$r:@1024-1535:5,$r:@30720-31231:5" in.bin OUT.BIN -rescue
  expect_rescue_lines 1024-1535 30720-31231
  expect_out_merge before.bin 0 0 0 1024-1535 30720-31231
  cmp -n 1024 in.bin OUT.BIN
  cmp -i 1536 in.bin OUT.BIN

  run_faulted "$r:@30720-31231:5" in.bin OUT.BIN -rescue
  expect_rescue_lines 30720-31231
  cmp in.bin OUT.BIN
}

@test "without -rescue a read error still ends the run at once" {
  skip_without_fault_shim
  cp long.bin OUT.BIN
  run_faulted read:in.bin:@20000-20000:5 in.bin OUT.BIN
  expect_status 1
  expect_lines '*** ERROR: Cannot read "IN.BIN" !'
  head -c 16384 in.bin >expected.bin
  tail -c +16385 long.bin >>expected.bin
  cmp expected.bin OUT.BIN
}

@test "a failing warning line inside the copy becomes Input/Output !" {
  skip_unless_posix "Wine writes standard output through a descriptor of its own, not 1"
  skip_without_fault_shim
  cp long.bin OUT.BIN
  cp long.bin before.bin
  # Standard output is a character device, so each line is written at once
  # and the shim copies what goes through into "shown".
  status=0
  FERRIX_FAULTS=read:in.bin:@1024-1535:5,write:1:1:28 \
    FERRIX_FAULT_TEE=$BATS_TEST_TMPDIR/shown LD_PRELOAD=$FERRIX_FAULT_SHIM \
    "$FERRIX" in.bin OUT.BIN -rescue </dev/null >/dev/null || status=$?
  expect_status 1
  expect_lines_in shown '*** ERROR: Input/Output !'
  expect_out_merge before.bin 0 0 0 1024-1535
}

@test "a source name with control bytes shows them as '?' in the rescue's lines" {
  skip_unless_posix "bytes 1 to 32 separate arguments on Windows"
  skip_without_fault_shim
  local name=$'in\e[2J.bin'
  cp in.bin "$name"
  run_faulted "read:$name:@1024-1535:5" "$name" OUT.BIN -rescue
  expect_status 1
  expect_lines '*** Warning: Cannot read bytes 1024 to 1535 of "IN?[2J.BIN" !' \
    '*** ERROR: 512 bytes of "IN?[2J.BIN" could not be read !'
}

@test "a destination that takes bytes only in order gets a zero byte for each unreadable one" {
  skip_unless_posix "FIFOs; pipe_destinations.bats gives a rescue a named pipe"
  skip_without_fault_shim
  mkfifo pipe
  # The reader holds the FIFO open for reading and writing, so that the
  # program's open finds a reader, says so in "ready" and takes every byte;
  # it gives up after 20 seconds.
  perl -e 'use Fcntl; alarm 20; sysopen(my $f, "pipe", O_RDWR) or die "pipe: $!";
           open(my $r, ">", "ready") or die; close $r;
           my ($want, $got) = ($ARGV[0], "");
           while (length($got) < $want) {
             sysread($f, my $b, $want - length($got)) or last; $got .= $b;
           }
           open(my $o, ">", "got.bin") or die; print $o $got;' 39000 &
  local reader=$! tries
  for ((tries = 0; tries < 500; ++tries)); do
    [ -e ready ] && break
    sleep 0.02
  done
  FERRIX_LAUNCHER="timeout 20" run_faulted \
    read:in.bin:@1024-1535:5,read:in.bin:@30000-31000:5 in.bin pipe -rescue -s 1000
  wait "$reader" || true
  expect_rescue_lines 1024-1535 29696-31231
  expected_merge none 1000 0 0 1024-1535 29696-31231 >expected.bin
  cmp expected.bin got.bin
}

# check_rescue_option OPTION...: in.bin, whose sector at 1024 cannot be
# read, into a new OUT.BIN with the options given: a rescue, which reports
# the sector and keeps every other byte, as -map starts one.
check_rescue_option() {
  local options
  read -ra options <<<"$1"
  rm -f OUT.BIN in.map
  run_faulted read:in.bin:@1024-1535:5 in.bin OUT.BIN "${options[@]}"
  expect_rescue_lines 1024-1535
  expect_out_merge none 0 0 0 1024-1535
}

@test "each rescue option given alone starts a rescue, as -map does" {
  skip_without_fault_shim
  # Without any of them the read error ends a plain copy.
  run_faulted read:in.bin:@1024-1535:5 in.bin OUT.BIN
  expect_status 1
  expect_lines "$read_error"
  check_cases check_rescue_option <<'CASES'
-map in.map
-rescue
-noscrape
-reverse
-sector 512
-maxbad 4096
-timeout 100
-retries 0
-retries 2
CASES
}

@test "a slow but sound source runs past -timeout, which counts from the last good read" {
  skip_without_fault_shim
  # Every read waits 5 ms for each 16 KiB: the 8 MiB take more than two
  # seconds, no read more than a tenth of one.
  head -c 8388608 /dev/urandom >slow.bin
  run_faulted read:slow.bin:1+:delay slow.bin OUT.BIN -timeout 1
  expect_status 0
  expect_lines
  cmp slow.bin OUT.BIN
}
