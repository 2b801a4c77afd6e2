# Stopping a rescue: SIGINT (Ctrl-C), SIGTERM or SIGHUP ends it at its next
# read, with the map written, the unreadable ranges found so far reported
# and an error line that names the bytes not yet tried, followed on
# standard error by what to do next; the bytes written stay. The fault shim holds the rescue at a read while the test signals it.
# Neighbours: the rescue in rescue.bats, its map in rescue_map.bats.

load helpers
load rescue

teardown() {
  finish_held
}

# A shell starts a program in the background with SIGINT ignored, which the
# program keeps ignoring, as a user there expects; this puts it back.
launcher='perl -e $SIG{INT}="DEFAULT";exec(@ARGV)'

# The sector 1024-1535 is bad and makes the first read fail, the whole of
# in.bin; trimming reads it sector by sector, forward past the lone bad
# sector, and is held at the sector that holds byte 30000.
rules=read:in.bin:@1024-1535:5,read:in.bin:@30000-30000:hold

@test "a stop request ends the rescue at its next read, with its report and its map" {
  skip_unless_posix "a stop request on Windows is a console event, not a signal"
  skip_without_fault_shim
  local signal
  for signal in INT TERM HUP; do
    cp long.bin OUT.BIN
    rm -f in.map
    FERRIX_LAUNCHER=$launcher start_held "$rules" in.bin OUT.BIN -map in.map
    kill -"$signal" "$held_pid"
    finish_held
    expect_status 1 || { echo "SIG$signal"; return 1; }
    expect_lines_in held.stdout \
      '*** Warning: Cannot read bytes 1024 to 1535 of "IN.BIN" !' \
      '*** ERROR: Interrupted; 9792 bytes between 30208 and 39999 of "IN.BIN" not yet tried !' ||
      { echo "SIG$signal"; return 1; }
    expect_lines_in held.stderr \
      'ferrix: the map "in.map" is saved; the same command goes on from it' ||
      { echo "SIG$signal"; return 1; }
    # The held read went through; what was read stays, the rest is as it
    # was.
    expect_out_merge long.bin 0 0 0 1024-1535 30208-39999 || { echo "SIG$signal"; return 1; }
    map_body in.map >got.map
    printf '%s\n' '0x00007600     *               1' \
      '#      pos        size  status' '0x00000000  0x00000400  +' \
      '0x00000400  0x00000200  -' '0x00000600  0x00007000  +' \
      '0x00007600  0x00002640  *' | diff - got.map || { echo "SIG$signal"; return 1; }
  done
}

@test "a read that the stop cuts short fails nothing" {
  skip_unless_posix "a stop request on Windows is a console event, not a signal"
  skip_without_fault_shim
  # The first read, of the whole of in.bin, waits on the medium until the
  # stop interrupts it: nothing is read, and nothing was found bad or left
  # for trimming either, so the whole file stays untried.
  cp long.bin OUT.BIN
  FERRIX_LAUNCHER=$launcher start_held read:in.bin:@30000-30000:stall \
    in.bin OUT.BIN -map in.map
  kill -TERM "$held_pid"
  finish_held
  expect_status 1
  expect_lines_in held.stdout \
    '*** ERROR: Interrupted; 40000 bytes between 0 and 39999 of "IN.BIN" not yet tried !'
  cmp long.bin OUT.BIN
  map_body in.map >got.map
  printf '%s\n' '0x00000000     ?               1' \
    '#      pos        size  status' '0x00000000  0x00009C40  ?' | diff - got.map
}

@test "a signal sent to the program and to its group at once is one stop request, every time" {
  skip_unless_posix "a stop request on Windows is a console event, not a signal"
  skip_without_fault_shim
  # As timeout(1) and many supervisors send it: to the program, then to its
  # group, while a read waits on the medium. The program stands in a group
  # of its own.
  local round
  for round in $(seq 20); do
    cp long.bin OUT.BIN
    rm -f in.map
    FERRIX_LAUNCHER="setsid $launcher" start_held "$rules" in.bin OUT.BIN \
      -map in.map
    kill -INT "$held_pid" -"$held_pid"
    finish_held
    expect_status 1 || { echo "round $round"; return 1; }
    expect_lines_in held.stdout \
      '*** Warning: Cannot read bytes 1024 to 1535 of "IN.BIN" !' \
      '*** ERROR: Interrupted; 9792 bytes between 30208 and 39999 of "IN.BIN" not yet tried !' ||
      { echo "round $round"; return 1; }
    expect_out_merge long.bin 0 0 0 1024-1535 30208-39999 || { echo "round $round"; return 1; }
  done
}

@test "a stopped rescue goes on from its map and reads nothing twice" {
  skip_unless_posix "a stop request on Windows is a console event, not a signal"
  skip_without_fault_shim
  FERRIX_LAUNCHER=$launcher start_held "$rules" in.bin OUT.BIN -map in.map
  kill -TERM "$held_pid"
  finish_held
  expect_status 1
  # Every byte read before now fails, and the bad sector has healed: it is
  # read again by the retry pass, which a resumed run needs for it.
  run_faulted read:in.bin:@0-1023:5,read:in.bin:@1536-30207:5 \
    in.bin OUT.BIN -map in.map -retries 1
  expect_rescue_lines
  cmp in.bin OUT.BIN
}

@test "without a map the report comes all the same" {
  skip_unless_posix "a stop request on Windows is a console event, not a signal"
  skip_without_fault_shim
  FERRIX_LAUNCHER=$launcher start_held "$rules" in.bin OUT.BIN -rescue
  kill -INT "$held_pid"
  finish_held
  expect_status 1
  expect_lines_in held.stdout \
    '*** Warning: Cannot read bytes 1024 to 1535 of "IN.BIN" !' \
    '*** ERROR: Interrupted; 9792 bytes between 30208 and 39999 of "IN.BIN" not yet tried !'
  expect_lines_in held.stderr \
    'ferrix: no map keeps what was tried; with -map FILE the same command keeps one, and goes on from it when run again'
  # Nothing reached the bytes from 30208 on, which the new file lacks.
  expect_out_merge none 0 0 30208 1024-1535
}

@test "with -progress, a stopped rescue sums up what it rescued, found bad and left untried" {
  skip_unless_posix "a stop request on Windows is a console event, not a signal"
  skip_without_fault_shim
  cp long.bin OUT.BIN
  FERRIX_LAUNCHER=$launcher start_held "$rules" in.bin OUT.BIN -map in.map -progress
  kill -TERM "$held_pid"
  finish_held
  expect_status 1
  expect_lines_in held.stdout \
    '*** Warning: Cannot read bytes 1024 to 1535 of "IN.BIN" !' \
    '*** ERROR: Interrupted; 9792 bytes between 30208 and 39999 of "IN.BIN" not yet tried !'
  # The summary, then the word of what to do next; a progress line before
  # them where the held read took a second.
  tr -d '\r' <held.stderr | grep -v '^[a-z]*: [0-9]* of 40000 bytes (' >lines
  grep -Eqx 'ferrix: rescued 29696 of 40000 bytes in [0-9]+\.[0-9] s(, .*/s)?; 512 bad, 9792 untried' \
    <(head -n 1 lines) || { cat -A held.stderr; return 1; }
  tail -n +2 lines | diff - <(echo 'ferrix: the map "in.map" is saved; the same command goes on from it')
}

@test "a second stop request, and one outside a rescue, end the run at once" {
  skip_unless_posix "a stop request on Windows is a console event, not a signal"
  skip_without_fault_shim
  # A second request counts from a second after the first.
  FERRIX_LAUNCHER=$launcher start_held "$rules" in.bin OUT.BIN -map in.map
  cp in.map saved.map
  kill -TERM "$held_pid"
  sleep 1.2
  kill -TERM "$held_pid"
  finish_held
  expect_status 1
  expect_lines_in held.stdout \
    '*** ERROR: Stopped at once; "in.map" holds the rescue as last saved !'
  # The map is as the last save left it.
  cmp saved.map in.map

  # Without a map the line says only that; it comes after what the run
  # printed before, which standard output, a file, still held.
  FERRIX_LAUNCHER=$launcher start_held "$rules" in.bin OUT.BIN -rescue \
    -l 50000
  kill -INT "$held_pid"
  sleep 1.2
  kill -INT "$held_pid"
  finish_held
  expect_status 1
  expect_lines_in held.stdout "$shortened" '*** ERROR: Stopped at once !'

  # Before it, one that comes with the first is the same request: the run
  # stops with its report once the held read goes on.
  FERRIX_LAUNCHER=$launcher start_held "$rules" in.bin OUT.BIN -rescue
  kill -INT "$held_pid"
  sleep 0.3
  kill -INT "$held_pid"
  finish_held
  expect_status 1
  expect_lines_in held.stdout \
    '*** Warning: Cannot read bytes 1024 to 1535 of "IN.BIN" !' \
    '*** ERROR: Interrupted; 9792 bytes between 30208 and 39999 of "IN.BIN" not yet tried !'

  # A plain copy leaves the signal its ordinary effect.
  FERRIX_LAUNCHER=$launcher start_held "$(hold_kernel_copy in.bin)" in.bin copy.bin
  kill -TERM "$held_pid"
  finish_held
  expect_status 143
  expect_lines_in held.stdout
}
