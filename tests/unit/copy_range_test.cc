#include "copy/copy_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ferrix {
namespace {

struct RangeCase {
  std::int64_t size, offset, length;
  // The bytes to copy, " shortened" behind them when the length was cut;
  // "beyond the end" when there is nothing to copy.
  std::string settled;
};

const RangeCase kRanges[] = {
    {100, 40, 0, "60"},             // 0: up to the end, no warning
    {100, 40, 60, "60"},            // exactly what is there
    {100, 40, 61, "60 shortened"},  // one too many
    {100, 40, 1, "1"},
    {100, 40, -5, "-5"},  // negative: copies nothing, no warning
    {100, 99, 0, "1"},    // the last byte
    {100, 100, 0, "beyond the end"},
    {100, 101, 5, "beyond the end"},
    {0, 0, 0, "beyond the end"},   // an empty source
    {-1, 0, 0, "beyond the end"},  // a size that could not be taken
    {0x140000000LL, 0x7FFFFFFF, 0, "3221225473"},
    {0x140000000LL, 0, 2147483647, "2147483647"},
};

std::string Settled(const SourceRange& range) {
  if (range.beyond_end) return "beyond the end";
  return std::to_string(range.length) + (range.shortened ? " shortened" : "");
}

TEST(SettleRange, Table) {
  for (const RangeCase& c : kRanges) {
    EXPECT_EQ(Settled(SettleRange(c.size, c.offset, c.length)), c.settled)
        << "size " << c.size << ", offset " << c.offset << ", length "
        << c.length;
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
