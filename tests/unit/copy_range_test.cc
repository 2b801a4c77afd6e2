#include "copy/copy_range.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ferrix {
namespace {

struct RangeCase {
  std::int64_t size, offset, length;
  bool beyond_end, shortened;
  std::int64_t settled;
};

const RangeCase kRanges[] = {
    // size offset length -> beyond shortened settled
    {100, 40, 0, false, false, 60},   // 0: up to the end, no warning
    {100, 40, 60, false, false, 60},  // exactly what is there
    {100, 40, 61, false, true, 60},   // one too many: shortened
    {100, 40, 1, false, false, 1},    //
    {100, 40, -5, false, false, -5},  // negative: copies nothing, no warning
    {100, 99, 0, false, false, 1},    // the last byte
    {100, 100, 0, true, false, 0},    // at the end
    {100, 101, 5, true, false, 0},    // beyond it
    {0, 0, 0, true, false, 0},        // an empty source
    {-1, 0, 0, true, false, 0},       // a size that could not be taken
    {0x140000000LL, 0x7FFFFFFF, 0, false, false, 0x140000000LL - 0x7FFFFFFF},
    {0x140000000LL, 0, 2147483647, false, false, 2147483647},
};

TEST(SettleRange, Table) {
  for (const RangeCase& c : kRanges) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " offset "
                                    << c.offset << " length " << c.length);
    SourceRange range = SettleRange(c.size, c.offset, c.length);
    EXPECT_EQ(range.beyond_end, c.beyond_end);
    if (c.beyond_end) continue;
    EXPECT_EQ(range.shortened, c.shortened);
    EXPECT_EQ(range.length, c.settled);
  }
}

struct PlaceCase {
  std::int64_t size, offset;
  bool append;
  std::int64_t placed, gap;
};

const PlaceCase kPlaces[] = {
    // size offset append -> offset gap
    {100, 0, false, 0, 0},
    {100, 40, false, 40, 0},     // inside: overwrite in place
    {100, 100, false, 100, 0},   // at the end: append without a gap
    {100, 110, false, 110, 10},  // beyond: ten zero bytes first
    {0, 10, false, 10, 10},      // a new file
    {100, 7, true, 100, 0},      // append wins over the offset
    {100, 500, true, 100, 0},    // also over one beyond the end
    {-1, 3, false, 3, 3},        // no size to be had counts as empty
    {-1, 3, true, 0, 0},         //
    {0x100000007LL, 0, true, 0x100000007LL, 0},
    {0x100000007LL, 2147483647, false, 2147483647, 0},
};

TEST(PlaceInDestination, Table) {
  for (const PlaceCase& c : kPlaces) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " offset "
                                    << c.offset << " append " << c.append);
    DestPlacement place = PlaceInDestination(c.size, c.offset, c.append);
    EXPECT_EQ(place.offset, c.placed);
    EXPECT_EQ(place.gap, c.gap);
  }
}

}  // namespace
}  // namespace ferrix
