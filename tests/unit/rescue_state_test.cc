#include "rescue/rescue_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "rescue/block_map.h"

namespace ferrix {
namespace {

using Clock = RescueState::Clock;
using std::chrono::seconds;

// A source of 1000 bytes: 0-99 done and 100-149 bad by an earlier run,
// 150-299 untried, 300-349 done, 350-399 untrimmed, 400-999 untried.
BlockMap EarlierMap() {
  BlockMap map(1000);
  map.Mark(0, 100, ByteState::kDone);
  map.Mark(100, 50, ByteState::kBad);
  map.Mark(300, 50, ByteState::kDone);
  map.Mark(350, 50, ByteState::kUntrimmed);
  return map;
}

TEST(RescueState, CountsTheDomainOnly) {
  struct Case {
    ByteRange domain;
    std::int64_t settled, unreadable, pending, first, last;
  };
  const Case kCases[] = {
      {{0, 1000}, 200, 50, 800, 150, 999},
      {{120, 420}, 80, 30, 220, 150, 419},
      {{300, 350}, 50, 0, 0, 0, 0},
      {{140, 160}, 10, 10, 10, 150, 159},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.domain.first);
    RescueState state(EarlierMap(), c.domain, seconds(30), Clock::now());
    EXPECT_EQ(state.SettledBytes(), c.settled);
    EXPECT_EQ(state.settled_before(), c.settled);
    EXPECT_EQ(state.UnreadableBytes(), c.unreadable);
    std::optional<RescueState::PendingBytes> pending = state.Pending();
    if (c.pending == 0) {
      EXPECT_FALSE(pending);
      continue;
    }
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->bytes, c.pending);
    EXPECT_EQ(pending->span.first, c.first);
    EXPECT_EQ(pending->span.end - 1, c.last);
  }
}

TEST(RescueState, FollowsTheMapAsTheRunMarksIt) {
  RescueState state(EarlierMap(), {0, 1000}, seconds(30), Clock::now());
  state.map().Mark(150, 150, ByteState::kDone);
  state.map().Mark(990, 10, ByteState::kBad);
  EXPECT_EQ(state.SettledBytes(), 360);
  EXPECT_EQ(state.settled_before(), 200);
  EXPECT_EQ(state.UnreadableBytes(), 60);
  // Rescued bytes between the open ones count out of the amount, not out
  // of the span.
  ASSERT_TRUE(state.Pending());
  EXPECT_EQ(state.Pending()->bytes, 640);
  EXPECT_EQ(state.Pending()->span.first, 350);
  EXPECT_EQ(state.Pending()->span.end, 990);

  // A destination that takes every byte in order forgets the domain.
  state.ForgetDomain();
  EXPECT_EQ(state.SettledBytes(), 0);
  EXPECT_EQ(state.settled_before(), 0);
  EXPECT_EQ(state.Pending()->bytes, 1000);
}

TEST(RescueState, ForgettingDoneBytesTellsACopyingNotAFinishedRescue) {
  // The earlier map, finished, then bytes 320-379 and 50-59 found lost
  // on the destination; only the domain's done bytes go back to untried.
  RescueState state(EarlierMap(), {40, 600}, seconds(30), Clock::now());
  state.map().Mark(150, 150, ByteState::kDone);
  state.map().Mark(350, 50, ByteState::kBad);
  state.map().Mark(400, 600, ByteState::kDone);
  state.map().status = {600, '+', 1};
  state.ForgetDone({320, 380});
  EXPECT_EQ(state.map().status.phase, '?');
  EXPECT_EQ(state.map().status.position, 320);
  state.ForgetDone({30, 60});
  EXPECT_EQ(state.map().status.position, 40);
  EXPECT_EQ(state.map().StateAt(39), ByteState::kDone);
  EXPECT_EQ(state.map().StateAt(40), ByteState::kUntried);
  EXPECT_EQ(state.map().StateAt(60), ByteState::kDone);
  EXPECT_EQ(state.map().StateAt(379), ByteState::kBad);
  EXPECT_EQ(state.Pending()->bytes, 50);
  // Bytes that were not done leave the map and its status as they are.
  state.map().status = {600, '+', 1};
  state.ForgetDone({350, 400});
  state.ForgetDone({600, 1000});
  EXPECT_EQ(state.map().status.phase, '+');
}

TEST(RescueState, SavesAtItsIntervalFromTheLastSave) {
  Clock::time_point start;
  RescueState state(BlockMap(10), {0, 10}, seconds(30), start);
  EXPECT_FALSE(state.SaveDue(start + seconds(29)));
  EXPECT_TRUE(state.SaveDue(start + seconds(30)));
  state.Saved(start + seconds(31), false);
  EXPECT_FALSE(state.saved());
  EXPECT_FALSE(state.SaveDue(start + seconds(60)));
  EXPECT_TRUE(state.SaveDue(start + seconds(61)));
  state.Saved(start + seconds(61), true);
  EXPECT_TRUE(state.saved());
}

}  // namespace
}  // namespace ferrix

namespace ferrix {
namespace {

TEST(RescueState, PendingBytesOfASourceOfUnknownSizeReachToItsUnknownEnd) {
  BlockMap map(-1);
  map.Mark(0, 4096, ByteState::kDone);
  ByteRange to_the_end{100, map.size()};
  RescueState state(map, to_the_end, seconds(30), Clock::now());
  std::optional<RescueState::PendingBytes> pending = state.Pending();
  ASSERT_TRUE(pending);
  EXPECT_TRUE(pending->to_unknown_end);
  EXPECT_EQ(pending->span.first, 4096);
  // A length ends the domain before any end.
  RescueState part(map, {100, 10000}, seconds(30), Clock::now());
  ASSERT_TRUE(part.Pending());
  EXPECT_FALSE(part.Pending()->to_unknown_end);
  EXPECT_EQ(part.Pending()->bytes, 10000 - 4096);
}

}  // namespace
}  // namespace ferrix
