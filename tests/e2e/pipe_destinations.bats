#!/usr/bin/env bats
# A named pipe on Windows is a stream with nothing in it, so it counts as
# empty: it receives exactly the copied bytes, behind exactly as many zero
# bytes as the destination offset asks for.

load helpers

setup_file() {
  [ "$FERRIX_PLATFORM" = windows ] || return 0
  # The pipe server is built for the architecture of the program under
  # test, read from its PE header, so that it runs wherever the program runs.
  local header machine compiler
  header=$(od -An -tu4 -j60 -N4 "$FERRIX" | tr -d ' ')
  machine=$(od -An -tx2 -j$((header + 4)) -N2 "$FERRIX" | tr -d ' ')
  case $machine in
    8664) compiler=x86_64-w64-mingw32-g++ ;;
    014c) compiler=i686-w64-mingw32-g++ ;;
  esac
  export PIPE_SERVER=$BATS_FILE_TMPDIR/windows_pipe_server.exe
  if [ -n "$compiler" ] && command -v "$compiler" >/dev/null; then
    "$compiler" -std=c++20 -Wall -Wextra -Werror -O2 -static \
      -o "$PIPE_SERVER" "$BATS_TEST_DIRNAME/windows_pipe_server.cc"
  fi
}

# Serves \\.\pipe\NAME in the background, the bytes it receives going to
# the file $2, and waits until a client can connect. Wine may fail to start
# a program in a new prefix; the server is then started once more.
start_pipe_server() {
  local _
  for _ in 1 2; do
    : >server.out
    # shellcheck disable=SC2086
    timeout 120 $FERRIX_LAUNCHER "$PIPE_SERVER" "$1" "$2" >server.out 2>&1 3>&- &
    server=$!
    for _ in $(seq 300); do
      grep -q '^ready' server.out && return 0
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server" 2>/dev/null
    wait "$server" || true
  done
  echo "the pipe server did not start:"
  cat server.out
  return 1
}

@test "a named pipe as destination receives exactly the bytes and the gap" {
  skip_unless_windows "named pipes of Windows"
  [ -f "$PIPE_SERVER" ] || skip "no mingw-w64 compiler for the pipe server"
  printf 'ABC' >in.bin
  local cases=(
    # arguments            bytes the pipe receives
    ":414243"
    "-d 2:0000414243"
    "-d 3 -s 1 -l 1:00000042"
    "-deof:414243"
    "-d 2 -deof:414243"
  )
  local case args expected served
  for case in "${cases[@]}"; do
    IFS=: read -r args expected <<<"$case"
    rm -f received.bin
    start_pipe_server ferrix-test-$$ received.bin
    # shellcheck disable=SC2086
    run_ferrix in.bin "\\\\.\\pipe\\ferrix-test-$$" $args
    # A program that never connected would leave the server waiting.
    [ "$status" -eq 0 ] || kill "$server"
    served=0
    wait "$server" || served=$?
    expect_lines || { echo "arguments: $args"; return 1; }
    expect_status 0 || { echo "arguments: $args"; return 1; }
    [ "$served" -eq 0 ] || { echo "the pipe server ended with $served"; return 1; }
    expect_hex received.bin "$expected" || { echo "arguments: $args"; return 1; }
  done
}
