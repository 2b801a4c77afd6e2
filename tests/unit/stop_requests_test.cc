/*
 * Checks how StopRequests::Take classifies each stop request by its time: the first gives kStop, a
 * later one under a second after that first gives kSame, and one a second or more after it gives
 * kAtOnce. Each case takes its offsets in order from one start, so only the gaps matter.
 */
#include "platform/stop_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace ferrix {
namespace {

using std::chrono::milliseconds;
using Taken = StopRequests::Taken;

constexpr Taken kStop = Taken::kStop;
constexpr Taken kSame = Taken::kSame;
constexpr Taken kAtOnce = Taken::kAtOnce;

struct RequestCase {
  const char* what;
  std::vector<int> at;  // ms after an arbitrary start, in the order taken
  std::vector<Taken> taken;
};

// The pair 999 and 1000 marks the edge: a request at exactly one second already counts as kAtOnce.
const RequestCase kCases[] = {
    {"one request stops the run", {5000}, {kStop}},
    {"to the process and to its group at once", {0, 0}, {kStop, kSame}},
    {"to the process, then to its group", {0, 3}, {kStop, kSame}},
    {"a supervisor's burst", {0, 1, 2, 40}, {kStop, kSame, kSame, kSame}},
    {"just under a second after the first", {0, 999}, {kStop, kSame}},
    {"a second after the first", {0, 1000}, {kStop, kAtOnce}},
    {"a person asking again", {0, 2500}, {kStop, kAtOnce}},
    {"counted from the first, not the last of a burst",
     {0, 600, 900, 1100},
     {kStop, kSame, kSame, kAtOnce}},
    {"a key held down ends the run after a second",
     {0, 300, 600, 900, 1200},
     {kStop, kSame, kSame, kSame, kAtOnce}},
};

TEST(StopRequests, TogetherTheyAreOneAndASecondLaterTheyEndTheRunAtOnce) {
  for (const RequestCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // A default time point is the clock's epoch, and each case's offsets in milliseconds are added
    // to it.
    StopRequests::Clock::time_point start{};
    // A new object for each case keeps one case's requests from shifting the next.
    StopRequests requests;
    std::vector<Taken> taken;
    for (int at : c.at)
      taken.push_back(requests.Take(start + milliseconds(at)));
    EXPECT_EQ(taken, c.taken);
  }
}

}  // namespace
}  // namespace ferrix
