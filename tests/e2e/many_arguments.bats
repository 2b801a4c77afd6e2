# A command line of a great many arguments is walked to its end: the names
# and options behind a long run of ignored ones still count.

load helpers

@test "an option behind a hundred thousand ignored names in all takes effect" {
  skip_unless_posix "a Windows command line holds at most 32767 characters"
  make_pattern A 10
  local ignored=()
  mapfile -t ignored < <(yes x | head -n 50000)
  run_ferrix A B "${ignored[@]}" "" -s 3 "${ignored[@]}" -l 4
  expect_status 0
  expect_lines
  expect_hex B 03040506
  [ ! -e x ] && [ ! -e X ]
}
