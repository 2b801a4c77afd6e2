#!/usr/bin/env bats
# Options, their values and the usage screen.

load helpers

@test "every form of the help option shows the usage screen and ends with 0" {
  for args in "-?" "/?" "-help" "/Help" "-h" "/H" "A B -h -x" "-l 5 -HELP -l" "x -? -debug"; do
    # shellcheck disable=SC2086
    run_ferrix $args
    expect_usage
    expect_status 0
  done
  [ ! -e B ]
}

@test "debug before the help option pauses, after it does not" {
  run_ferrix -debug -?
  expect_usage "<Press key>"
  expect_status 0
}

# check_refused_option ARGS MESSAGE: "A B ARGS" fails with the error MESSAGE.
check_refused_option() {
  # shellcheck disable=SC2086
  run_ferrix A B $1
  expect_lines "*** ERROR: $2"
  expect_status 1
}

@test "invalid options are reported as typed" {
  check_cases check_refused_option <<'CASES'
-|- is not a valid option !
/|/ is not a valid option !
-Xyz|-Xyz is not a valid option !
--l|--l is not a valid option !
-helpme|-helpme is not a valid option !
-rescues|-rescues is not a valid option !
/Progressive|/Progressive is not a valid option !
-r|-r is not a valid option !
-p|-p is not a valid option !
/Debugging|EBUGGING is not a numeric value !
-debugx|EBUGX is not a numeric value !
-seekeofs|EEKEOFS is not a numeric value !
-d eofs|EOFS is not a numeric value !
-leof|EOF is not a numeric value !
-l -1|-1 is not a numeric value !
-s $8000000000000000|$8000000000000000 is not a numeric value !
-s 0x10000000000000010|0X10000000000000010 is not a numeric value !
-l 9223372036854775808|9223372036854775808 is not a numeric value !
-l -9223372036854775808|-9223372036854775808 is not a numeric value !
-l 0x1g|0X1G is not a numeric value !
-l 12,5|12,5 is not a numeric value !
-s -5|-5 is not a valid offset !
-d -7|-7 is not a valid offset !
-s -2147483648|-2147483648 is not a valid offset !
-d -9223372036854775807|-9223372036854775807 is not a valid offset !
-retries -2|-2 is not a valid retry count !
-retries 2147483648|2147483648 is not a valid retry count !
-retries x|X is not a numeric value !
-retries -1|-1 is not a numeric value !
-retries| is not a numeric value !
-retries3|-retries3 is not a valid option !
-sector 0|0 is not a valid sector size !
-sector 256|256 is not a valid sector size !
-sector 1536|1536 is not a valid sector size !
-sector 2097152|2097152 is not a valid sector size !
-sector 0x800000000000|0X800000000000 is not a valid sector size !
-sector four|FOUR is not a numeric value !
-sector4096|ECTOR4096 is not a numeric value !
-maxbad -2|-2 is not a valid byte count !
-maxbad 1kib|1KIB is not a numeric value !
-timeout 0|0 is not a valid time !
-timeout -3|-3 is not a valid time !
-timeout 3155760001|3155760001 is not a valid time !
-noscraping|-noscraping is not a valid option !
-reversed|-reversed is not a valid option !
/Mapping|/Mapping is not a valid option !
-map|-map needs a file name !
-mapview|-mapview needs a file name !
CASES
}

@test "a value is taken from the next argument whatever it holds" {
  run_ferrix -s in.bin out.bin
  expect_lines "*** ERROR: IN.BIN is not a numeric value !"
  expect_status 1
  run_ferrix A B -l
  expect_lines "*** ERROR:  is not a numeric value !"
  expect_status 1
  make_pattern A 10
  run_ferrix A B -l -5
  expect_lines
  expect_status 0
}

@test "-map and -retries take the next argument, never a name" {
  make_pattern A 10
  run_ferrix A -map B -retries 2 C -l 3
  expect_lines
  expect_status 0
  expect_pieces C A:0:3
}

@test "numbers in every form give the same offset" {
  make_pattern A 40
  for value in "-s 0x10" "-s0x10" "-s\$10" "/S \$10" "-S 16" "-s +016" "-s0X10" "-s \$0010"; do
    rm -f B
    # shellcheck disable=SC2086
    run_ferrix A B $value -l 2
    expect_lines
    expect_status 0
    expect_hex B 1011
  done
  for value in " 16" "  \$10"; do
    rm -f B
    run_ferrix A B -s "$value" -l 2
    expect_status 0
    expect_hex B 1011
  done
}

@test "sizes take the suffixes dd takes, in either case" {
  make_pattern A 4000
  run_ferrix A B -s 1k -l 2KB -d 1M
  expect_lines
  expect_status 0
  [ "$(stat -c %s B)" = $((1048576 + 2000)) ]
  cmp -i 1024:1048576 -n 2000 A B
  run_ferrix A C -l 1K -maxbad 1m -rescue
  expect_lines
  expect_status 0
  [ "$(stat -c %s C)" = 1024 ]
  # Hexadecimal takes none, and a product beyond 63 bits is no number.
  run_ferrix A D -l \$1k
  expect_lines '*** ERROR: $1K is not a numeric value !'
  expect_status 1
  run_ferrix A D -s 8E
  expect_lines '*** ERROR: 8E is not a numeric value !'
  expect_status 1
}

@test "the last value wins and flags stay set" {
  make_pattern A 10
  run_ferrix A B -l 5 -l 2 -s 9 -s 1
  expect_status 0
  expect_hex B 0102
  printf 'xy' >B
  run_ferrix A B -deof -d 0 -l 1
  expect_status 0
  expect_hex B 787900
}

@test "an attached value is cut to 99 characters" {
  make_pattern A 10
  run_ferrix A B -l"2$(printf '0%.0s' {1..98})" -s1
  expect_lines "*** ERROR: 2$(printf '0%.0s' {1..98}) is not a numeric value !"
  expect_status 1
  run_ferrix A B -s"$(printf '0%.0s' {1..99})7" -l 1
  expect_lines
  expect_status 0
  expect_hex B 00
  long=$(printf 'X%.0s' {1..150})
  run_ferrix A B "-d$long"
  expect_lines "*** ERROR: ${long:0:99} is not a numeric value !"
  expect_status 1
}
