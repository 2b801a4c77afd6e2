# Stop requests while a read waits on a slow medium: those that come
# together are one, as when GNU timeout sends its signal to the program and
# then to its group, and the rescue stops with its report; one that comes a
# second or more after the first ends the rescue, or the read-back of
# -verify, at once, with a line of its own and exit code 1. The failing
# medium (tests/medium) makes a read that waits while the signals come.
# Neighbours: stopping a rescue in rescue_interrupt.bats, with the fault
# shim, where each request comes at a read held for it.

load helpers
load medium

# start_stopped ARGS...: starts the program with ARGS in the background, in
# a process group of its own, with SIGINT taken as by default whatever this
# shell ignores, and waits until it takes stop requests: then its main
# thread blocks SIGINT, for the thread that takes them. $pid is the
# program's, which is also its group's. The medium's counts are not asked
# meanwhile: it serves one request at a time, and would answer only once a
# slow read is over.
start_stopped() {
  setsid env --default-signal=INT "$FERRIX" "$@" </dev/null \
    >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" &
  pid=$!
  local tries blocked
  for ((tries = 0; tries < 1000; ++tries)); do
    blocked=$(awk '$1 == "SigBlk:" { print $2 }' "/proc/$pid/status" 2>/dev/null) ||
      break
    [ -n "$blocked" ] && (((0x$blocked >> 1) & 1)) && return 0
    sleep 0.01
  done
  echo "the run took no stop request"
  return 1
}

finish_stopped() {
  status=0
  wait "$pid" || status=$?
}

# expect_interrupted: the run ended with exit code 1 and its report, whose
# last line names the bytes not yet tried, wherever the rescue stood when
# the request came.
expect_interrupted() {
  expect_status 1 || return 1
  tail -n 1 stdout | grep -qx '\*\*\* ERROR: Interrupted; .* not yet tried !.' ||
    { echo "not stopped with its report:"; cat stdout; return 1; }
}

@test "GNU timeout stops a rescue with its report" {
  # The first read waits three seconds for sector 4; timeout's signal
  # comes meanwhile, to the program and to its group.
  mount_medium --size=1048576 --bad=4 --delay-ms=3000 --direct-io
  local signal
  for signal in TERM INT; do
    status=0
    timeout --preserve-status -s "$signal" 1 env --default-signal=INT \
      "$FERRIX" medium/disk.img out.bin -rescue </dev/null >stdout || status=$?
    expect_interrupted || { echo "SIG$signal"; return 1; }
  done
}

# check_at_once ARGS|LINE: a rescue with ARGS asked twice to stop, the
# second time more than a second after the first, ends at once with exit
# code 1, the line given and the map as last saved.
check_at_once() {
  local args=$1
  shift
  rm -f in.map out.bin
  # shellcheck disable=SC2086
  start_stopped medium/disk.img out.bin $args
  # The first read waits by now.
  sleep 0.3
  [ ! -f in.map ] || cp in.map saved.map
  kill -INT "$pid"
  sleep 1.2
  kill -INT "$pid"
  finish_stopped
  expect_status 1
  expect_lines "$@"
  [ ! -f in.map ] || cmp saved.map in.map
}

@test "a second request a second after the first ends the rescue at once, with a line" {
  # Sector 4 fails after 4 s: the run still waits for it when the second
  # request comes.
  mount_medium --size=1048576 --bad=4 --delay-ms=4000 --direct-io
  check_cases check_at_once <<'CASES'
-map in.map|*** ERROR: Stopped at once; "in.map" holds the rescue as last saved !
-rescue|*** ERROR: Stopped at once !
CASES
}

@test "a second request a second after the first ends the read-back at once" {
  make_pattern in.bin 1048576
  head -c 1048576 /dev/zero >disk.bin
  # The read-back of sector 4 fails after 4 s; the requests are taken
  # from the read-back's start.
  mount_disk --bad=4 --delay-ms=4000 --direct-io
  start_stopped in.bin medium/disk.img -verify
  sleep 0.3
  kill -TERM "$pid"
  sleep 1.2
  kill -TERM "$pid"
  finish_stopped
  expect_status 1
  expect_lines '*** ERROR: Stopped at once !'
}
