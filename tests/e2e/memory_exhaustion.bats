# Memory that runs out, under an address-space limit or through the fault
# shim's failing malloc, never aborts the program: wherever it runs out, also
# while an exception is made or a report is built, the run ends with the
# last-resort report of std::bad_alloc and exit code 1, with nothing on
# standard error but, whole or not at all, the line that the run with all
# the memory it wants writes there. Lines printed before it stay in front of
# it.

load helpers

setup() {
  cd "$BATS_TEST_TMPDIR" || return 1
  skip_unless_posix "address-space limits and the fault shim are POSIX's"
  [ -z "${ASAN_OPTIONS:-}" ] ||
    skip "the sanitizer's allocator needs far more address space and stands in for malloc"
  make_pattern src.bin 100000
  mkdir unreadable
  sevens=$(head -c 131000 /dev/zero | tr '\0' 7)
  printf 'Exception std::bad_alloc im Modul %s bei ADDRESS.\nstd::bad_alloc.\r\n' \
    "$FERRIX_NAME" >report
}

# The runs of each test, as "ARGUMENTS|STDIN": the copy, a value too long for
# the heap left over, a failing open whose message is built on the heap, the
# usage screen, and console failures (a directory as standard input) raised
# as exceptions inside and outside the copy job's guard.
cases=(
  'src.bin dst.bin|'
  'src.bin dst.bin -l SEVENS|'
  'missing.bin dst.bin -debug|unreadable'
  'src.bin dst.bin -debug|unreadable'
  '-?|'
)

# run_case ARGUMENTS STDIN: runs the program for the case, with
# $FERRIX_LAUNCHER in front when set.
run_case() {
  local words=() word
  for word in $1; do words+=("${word/#SEVENS/$sevens}"); done
  rm -f dst.bin
  FERRIX_STDIN=${2:+$BATS_TEST_TMPDIR/$2} run_ferrix "${words[@]}"
  sed -E 's/ bei [0-9A-F]{8}\./ bei ADDRESS./' stdout >shown
}

# reference ARGUMENTS STDIN: the run's outcome with all the memory it wants,
# kept in "reference" and $reference_status.
reference() {
  FERRIX_LAUNCHER= run_case "$@"
  cp shown reference
  cp stderr reference.stderr
  reference_status=$status
}

# expect_reference_or_report: the last run gave the reference outcome, or
# it printed whole lines from the start of the reference and then the report,
# with exit code 1; standard error stayed empty or holds what the reference's
# does. Sets $outcome.
expect_reference_or_report() {
  [ ! -s stderr ] || cmp -s stderr reference.stderr ||
    { echo "exit $status, stderr: $(cat stderr)"; return 1; }
  if [ "$status" -eq "$reference_status" ] && cmp -s shown reference; then
    outcome=reference
    return 0
  fi
  local report_size shown_size
  report_size=$(stat -c %s report)
  shown_size=$(stat -c %s shown)
  if [ "$status" -eq 1 ] && [ "$shown_size" -ge "$report_size" ] &&
    tail -c "$report_size" shown | cmp -s - report; then
    head -c "$((shown_size - report_size))" shown >before
    if cmp -s before <(head -c "$((shown_size - report_size))" reference) &&
      { [ ! -s before ] || [ "$(tail -c 2 before | od -An -c | tr -d ' ')" = '\r\n' ]; }; then
      outcome=report
      return 0
    fi
  fi
  echo "exit $status; stdout:"
  od -c shown | head -20
  return 1
}

# starts LIMIT ARGUMENTS STDIN: whether the program gets as far as running
# under an address-space limit of LIMIT bytes. Below some limit the dynamic
# loader cannot even map the C library; it then says so on standard error
# with exit code 127, before the program exists. Lower still, the kernel
# cannot map the program itself once the arguments are on the new stack,
# and kills it with SIGSEGV before its first instruction: exit code 139
# with nothing written.
starts() {
  FERRIX_LAUNCHER="prlimit --as=$1" run_case "$2" "$3"
  [ -s stdout ] && return 0
  [ "$status" -ne 127 ] && { [ "$status" -ne 139 ] || [ -s stderr ]; }
}

# check_address_limits ARGUMENTS STDIN: from the lowest address-space limit
# at which the program starts, to the page, every fourth page of limit
# until the reference outcome holds four times in a row, the run ends in
# its outcome or the report.
check_address_limits() {
  local page=4096 low high middle limit reports normal_in_a_row
  reference "$1" "$2"
  low=$((256 * page)) high=$((4096 * page))
  ! starts "$low" "$1" "$2" || { echo "starts at $low bytes"; return 1; }
  starts "$high" "$1" "$2" || { echo "does not start at $high bytes"; return 1; }
  while ((high - low > page)); do
    middle=$(((low + high) / 2 / page * page))
    if starts "$middle" "$1" "$2"; then high=$middle; else low=$middle; fi
  done
  reports=0 normal_in_a_row=0
  for ((limit = high; normal_in_a_row < 4; limit += 4 * page)); do
    ((limit < high + 1024 * page)) ||
      { echo "still short of memory at $limit bytes"; return 1; }
    starts "$limit" "$1" "$2" ||
      { echo "starts at $high bytes but not at $limit"; return 1; }
    expect_reference_or_report || { echo "limit $limit bytes"; return 1; }
    if [ "$outcome" = report ]; then
      ((++reports))
      normal_in_a_row=0
    else
      ((++normal_in_a_row))
    fi
  done
  echo "# $1: starts at $high bytes, $reports reports" >&3
  # The long value needs more than the program's start does: its limits
  # must have reached the report.
  if [[ $1 == *SEVENS* ]] && ((reports == 0)); then
    echo "never ran out of memory"
    return 1
  fi
}

@test "under every address-space limit at which it starts, the program ends in its outcome or the report" {
  command -v prlimit >/dev/null || skip "prlimit (util-linux) is missing"
  check_cases check_address_limits "${cases[@]}"
}

# check_malloc_limits ARGUMENTS STDIN: with every malloc above a size
# failing, for sizes from 0 up, the run ends in its outcome or the report.
# At 0 all fail, so any message longer than a string holds in place runs
# out.
check_malloc_limits() {
  local size
  reference "$1" "$2"
  for size in 0 1 16 100 1000 20000 140000; do
    FERRIX_LAUNCHER="env LD_PRELOAD=$FERRIX_FAULT_SHIM FERRIX_FAULT_MALLOC_OVER=$size" \
      run_case "$1" "$2"
    expect_reference_or_report || { echo "size $size"; return 1; }
    if [ "$size" -eq 0 ] && [[ $1 == missing* ]] && [ "$outcome" != report ]; then
      echo "the message was built without the heap"
      return 1
    fi
  done
}

@test "mallocs failing above a size end in the outcome or the report" {
  check_cases check_malloc_limits "${cases[@]}"
}
