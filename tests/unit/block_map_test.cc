/*
 * Checks BlockMap against expected layouts given as text, where Blocks from block_map_text.h
 * writes each block as first+size:state. Each mark case starts from a fresh 1000-byte map and
 * applies its marks in order. After every case the per-state totals must equal the sums of the
 * listed blocks. Further tests probe Next, BytesWithin and StateAt on one map, then positions past
 * 32 bits.
 */
#include "rescue/block_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "block_map_text.h"

namespace ferrix {
namespace {

// One call to Mark: the start, the byte count and the state those bytes take.
struct MarkStep {
  std::int64_t first, size;
  ByteState state;
};

struct MarkCase {
  const char* what;
  std::vector<MarkStep> marks;
  const char* blocks;
};

// Marking 100+50 bad on the untried map leaves three blocks: 0+100, 100+50 and 150+850, the middle
// one marked '-'.
const MarkCase kMarks[] = {
    {"a new map is one untried block", {}, "0+1000:?"},
    {"a mark at the start splits",
     {{0, 100, ByteState::kDone}},
     "0+100:+ 100+900:?"},
    {"a mark inside splits in three",
     {{100, 50, ByteState::kBad}},
     "0+100:? 100+50:- 150+850:?"},
    {"a mark at the end", {{900, 100, ByteState::kDone}}, "0+900:? 900+100:+"},
    {"a block grown in steps stays one",
     {{0, 100, ByteState::kDone},
      {100, 100, ByteState::kDone},
      {200, 100, ByteState::kDone}},
     "0+300:+ 300+700:?"},
    {"a mark that joins both neighbours",
     {{0, 100, ByteState::kDone},
      {200, 100, ByteState::kDone},
      {100, 100, ByteState::kDone}},
     "0+300:+ 300+700:?"},
    {"a mark over several blocks replaces them",
     {{100, 10, ByteState::kBad},
      {200, 10, ByteState::kUntrimmed},
      {300, 10, ByteState::kDone},
      {50, 400, ByteState::kUnscraped}},
     "0+50:? 50+400:/ 450+550:?"},
    {"marks beyond the map are clipped",
     {{-50, 100, ByteState::kDone}, {950, 500, ByteState::kBad}},
     "0+50:+ 50+900:? 950+50:-"},
    {"the whole map", {{0, 1000, ByteState::kDone}}, "0+1000:+"},
    {"an empty mark changes nothing", {{500, 0, ByteState::kBad}}, "0+1000:?"},
};

TEST(BlockMap, MarkSplitsAndJoinsBlocks) {
  for (const MarkCase& c : kMarks) {
    SCOPED_TRACE(c.what);
    BlockMap map(1000);
    for (const MarkStep& m : c.marks) map.Mark(m.first, m.size, m.state);
    EXPECT_EQ(Blocks(map), c.blocks);
    // The totals follow the blocks.
    for (ByteState state : kByteStates) {
      std::int64_t sum = 0;
      for (const MapBlock& block : map.blocks()) {
        if (block.state == state) sum += block.size;
      }
      EXPECT_EQ(map.Bytes(state), sum) << static_cast<char>(state);
      // Over the whole map [0, 1000), BytesWithin must give the same total as Bytes.
      EXPECT_EQ(map.BytesWithin(state, 0, 1000), sum);
    }
  }
}

TEST(BlockMap, FindsBlocksWithinARange) {
  BlockMap map(1000);
  map.Mark(100, 100, ByteState::kBad);
  map.Mark(500, 100, ByteState::kBad);
  // Next gives the first stretch of the state within [from, to), clipped to that range. From 150
  // the bad block 100+100 gives 150 to 200; from 0 to 120 it gives 100 to 120.
  struct {
    std::int64_t from, to;
    std::int64_t first, end;  // -1: none
  } cases[] = {
      {0, 1000, 100, 200},  {150, 1000, 150, 200}, {200, 1000, 500, 600},
      {0, 120, 100, 120},   {200, 500, -1, -1},    {600, 1000, -1, -1},
      {550, 560, 550, 560}, {-10, 2000, 100, 200}, {990, 5000, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    auto found = map.Next(ByteState::kBad, c.from, c.to);
    if (c.first < 0) {
      EXPECT_FALSE(found);
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->first, c.first);
      EXPECT_EQ(found->end, c.end);
    }
  }
  // Within [150, 550) the bad bytes are 150 to 199 and 500 to 549, so 50 + 50 = 100.
  EXPECT_EQ(map.BytesWithin(ByteState::kBad, 150, 550), 100);
  EXPECT_EQ(*map.StateAt(199), ByteState::kBad);
  EXPECT_EQ(*map.StateAt(200), ByteState::kUntried);
  EXPECT_FALSE(map.StateAt(1000));
  EXPECT_FALSE(map.StateAt(-1));
}

TEST(BlockMap, PositionsBeyondFourGibibytes) {
  // kBig is 5 * 2^32 = 21474836480, so the last mark starts at 21474835968. The one-byte mark sits
  // at 2^32 + 7 = 4294967303.
  constexpr std::int64_t kBig = std::int64_t{5} << 32;
  BlockMap map(kBig);
  map.Mark(kBig - 512, 512, ByteState::kBad);
  map.Mark((std::int64_t{1} << 32) + 7, 1, ByteState::kDone);
  EXPECT_EQ(Blocks(map),
            "0+4294967303:? 4294967303+1:+ 4294967304+17179868664:? "
            "21474835968+512:-");
}

}  // namespace
}  // namespace ferrix
