/*
 * Checks RescueLimits against a table of cases. Each case builds the limits from a bad-byte limit,
 * a timeout and a start time, may record one good read, and then asks Reached with a count of bad
 * bytes and a time. The cases expect a stop once the bad bytes pass the limit, or once the timeout
 * has run since the start or since the last good read.
 */
#include "rescue/rescue_limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace ferrix {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// In the first case, a max_bad of -1 and a timeout of 0 let the run go on at any count and time.
struct LimitCase {
  const char* what;
  std::int64_t max_bad;
  int timeout;       // seconds
  int good_read_at;  // ms after the start; -1 for none
  std::int64_t bad;
  int asked_at;  // ms after the start
  bool stop;
};

const LimitCase kCases[] = {
    {"no limits", -1, 0, -1, 1 << 30, 1 << 30, false},
    {"bad bytes up to the limit", 4096, 0, -1, 4096, 0, false},
    {"one more bad byte", 4096, 0, -1, 4097, 0, true},
    {"no bad byte allowed", 0, 0, -1, 1, 0, true},
    {"nothing bad yet", 0, 0, -1, 0, 0, false},
    {"the start counts as a good read", -1, 5, -1, 0, 4999, false},
    {"no good read since the start", -1, 5, -1, 0, 5000, true},
    {"a good read puts the limit off", -1, 5, 3000, 0, 7999, false},
    {"no good read since the last one", -1, 5, 3000, 0, 8000, true},
    {"either limit stops", 100, 5, 3000, 200, 4000, true},
};

TEST(RescueLimits, StopOnceTooMuchIsBadOrNothingReadsForTooLong) {
  for (const LimitCase& c : kCases) {
    // Every time is an offset from a zeroed start. With a good read at 3000 ms and a timeout of 5
    // s, Reached holds from 8000 ms on.
    RescueLimits::Clock::time_point start{};
    RescueLimits limits(c.max_bad, seconds(c.timeout), start);
    if (c.good_read_at >= 0)
      limits.GoodRead(start + milliseconds(c.good_read_at));
    EXPECT_EQ(limits.Reached(c.bad, start + milliseconds(c.asked_at)), c.stop)
        << c.what;
  }
}

}  // namespace
}  // namespace ferrix
