# The copy moves its bytes with sendfile and allocates a gap with fallocate;
# the fault-injection shim makes those calls fail, come back short or be
# interrupted. Every byte that was copied stays, a failure is put on the side
# that failed, and a refused call leaves the work to reads and writes.
# Read errors elsewhere: of read() in read_write_faults.bats, a source that
# ends early in source_ends_early.bats, a failing disk in failing_medium.bats,
# a rescue that goes on past them in rescue*.bats.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  skip_unless_posix "the fault shim is an LD_PRELOAD library"
  make_pattern in.bin 40000
  # Old destination bytes that differ from the source's almost everywhere.
  make_other_pattern old.bin 50000
}

# run_faulted RULES ARGS...: runs the program with the shim's rules on a
# fresh copy of the old destination in out.bin.
run_faulted() {
  local rules=$1
  shift
  cp old.bin out.bin
  FERRIX_FAULTS=$rules LD_PRELOAD=$FERRIX_FAULT_SHIM run_ferrix "$@"
}

# check_fault RULES STATUS LINE PIECES: runs "in.bin out.bin $fault_args"
# under the RULES; the run ends with STATUS and the error LINE (none where it
# is empty), and out.bin holds the PIECES.
check_fault() {
  # shellcheck disable=SC2086 # the arguments and the pieces are words
  run_faulted "$1" in.bin out.bin $fault_args
  expect_status "$2"
  if [ -n "$3" ]; then
    expect_lines "*** ERROR: $3 !"
  else
    expect_lines
  fi
  # shellcheck disable=SC2086
  expect_out $4
}

# Each case: rules, then the exit code, the line and the pieces of out.bin
# expected from "in.bin out.bin -s 100 -d 7" (39900 bytes). A first call cut
# short by the shim moves 19950 bytes.
@test "sendfile faults: short, interrupted and refused calls copy every byte; a failure names its side" {
  local done_all='old.bin:0:7 in.bin:100 old.bin:39907'
  local cases=(
    "sendfile:in.bin:1+:short|0||$done_all"
    "sendfile:in.bin:1:eintr-once|0||$done_all"
    "sendfile:in.bin:1:short,sendfile:in.bin:2:eintr-once|0||$done_all"
    # Refused before any byte moved: reads and writes do the copy.
    "sendfile:in.bin:1:22|0||$done_all"
    "sendfile:in.bin:1:38|0||$done_all"
    "sendfile:in.bin:1:18|0||$done_all"
    "sendfile:in.bin:1:95|0||$done_all"
    # EIO does not say which file failed: the rest is read and written,
    # which goes through when the failure has passed ...
    "sendfile:in.bin:1:5|0||$done_all"
    "sendfile:in.bin:1:short,sendfile:in.bin:2:5|0||$done_all"
    # ... and otherwise tells the failing side, after the bytes moved.
    "sendfile:in.bin:1:5,read:in.bin:1:5|1|Cannot read \"IN.BIN\"|old.bin"
    "sendfile:in.bin:1:5,write:out.bin:1:5|1|Cannot write \"OUT.BIN\"|old.bin"
    "sendfile:in.bin:1:short,sendfile:in.bin:2:5,read:in.bin:1:5|1|Cannot read \"IN.BIN\"|old.bin:0:7 in.bin:100:19950 old.bin:19957"
    "sendfile:in.bin:1:short,sendfile:in.bin:2:5,write:out.bin:2:28|1|Cannot write \"OUT.BIN\"|old.bin:0:7 in.bin:100:36334 old.bin:36341"
    # Only the destination gives these: no second try.
    "sendfile:in.bin:1:short,sendfile:in.bin:2:28|1|Cannot write \"OUT.BIN\"|old.bin:0:7 in.bin:100:19950 old.bin:19957"
    "sendfile:in.bin:1:short,sendfile:in.bin:2:122|1|Cannot write \"OUT.BIN\"|old.bin:0:7 in.bin:100:19950 old.bin:19957"
    "sendfile:in.bin:1:short,sendfile:in.bin:2:27|1|Cannot write \"OUT.BIN\"|old.bin:0:7 in.bin:100:19950 old.bin:19957"
    "sendfile:in.bin:1:32|1|Cannot write \"OUT.BIN\"|old.bin"
  )
  fault_args="-s 100 -d 7"
  check_cases check_fault "${cases[@]}"
}

# Each case: rules, then the exit code, the line and the pieces of out.bin
# expected from "in.bin out.bin -d 60000 -l 100" on the old 50000 bytes: a
# gap of 10000 zero bytes.
@test "fallocate faults: a full disk is a failed write; a refused allocation writes the zero bytes" {
  local done_all='old.bin zeros:10000 in.bin:0:100'
  local cases=(
    "fallocate:out.bin:1:eintr-once|0||$done_all"
    "fallocate:out.bin:1:28|1|Cannot write \"OUT.BIN\"|old.bin"
    "fallocate:out.bin:1:122|1|Cannot write \"OUT.BIN\"|old.bin"
    "fallocate:out.bin:1:27|1|Cannot write \"OUT.BIN\"|old.bin"
    "fallocate:out.bin:1:5|1|Cannot write \"OUT.BIN\"|old.bin"
    # Half the gap allocated when the disk filled up: it stays.
    "fallocate:out.bin:1:short|1|Cannot write \"OUT.BIN\"|old.bin zeros:5000"
    # A file system without allocation: the zero bytes are written.
    "fallocate:out.bin:1:95|0||$done_all"
    "fallocate:out.bin:1:22|0||$done_all"
    "fallocate:out.bin:1:19|0||$done_all"
    "fallocate:out.bin:1:38|0||$done_all"
    "fallocate:out.bin:1:95,write:out.bin:1+:short|0||$done_all"
    "fallocate:out.bin:1:95,write:out.bin:1:28|1|Cannot write \"OUT.BIN\"|old.bin"
  )
  fault_args="-d 60000 -l 100"
  check_cases check_fault "${cases[@]}"
}
