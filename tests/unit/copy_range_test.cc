#include "plan/copy_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ferrix {
namespace {

struct RangeCase {
  std::int64_t size, offset, length;
  // The bytes to copy, " shortened" behind them when the length was cut;
  // "beyond the end" when there is nothing to copy; for a source of unknown
  // size, " at most" behind them, or "up to the end".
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
    {0, 0, 0, "beyond the end"},  // an empty source
    // A size that could not be learned never ends the copy before a read.
    {-1, 0, 0, "up to the end"},
    {-1, 4096, 0, "up to the end"},
    {-1, 4096, 16, "16 at most"},
    {-1, 0, 0x7FFFFFFF, "2147483647 at most"},
    {-1, 0, -5, "-5 at most"},  // still nothing
    {0x140000000LL, 0x7FFFFFFF, 0, "3221225473"},
    {0x140000000LL, 0, 2147483647, "2147483647"},
};

std::string Settled(const SourceRange& range) {
  if (range.beyond_end) return "beyond the end";
  if (range.end_unknown) {
    return range.length == kUpToTheEnd
               ? "up to the end"
               : std::to_string(range.length) + " at most";
  }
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
  bool no_end;
};

const PlaceCase kPlaces[] = {
    // size offset append -> offset gap no_end
    {100, 0, false, 0, 0, false},
    {100, 40, false, 40, 0, false},     // inside: overwrite in place
    {100, 100, false, 100, 0, false},   // at the end: append without a gap
    {100, 110, false, 110, 10, false},  // beyond: ten zero bytes first
    {0, 10, false, 10, 10, false},      // a new file
    {100, 7, true, 100, 0, false},      // append wins over the offset
    {100, 500, true, 100, 0, false},    // also over one beyond the end
    // No size to be had: in place at the offset, never a gap from byte 0,
    // and no end to append at.
    {-1, 4096, false, 4096, 0, false},
    {-1, 0, false, 0, 0, false},
    {-1, 3, true, 3, 0, true},
    {0x100000007LL, 0, true, 0x100000007LL, 0, false},
    {0x100000007LL, 2147483647, false, 2147483647, 0, false},
};

TEST(PlaceInDestination, Table) {
  for (const PlaceCase& c : kPlaces) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " offset "
                                    << c.offset << " append " << c.append);
    DestPlacement place = PlaceInDestination(c.size, c.offset, c.append);
    EXPECT_EQ(place.offset, c.placed);
    EXPECT_EQ(place.gap, c.gap);
    EXPECT_EQ(place.no_end, c.no_end);
  }
}

}  // namespace
}  // namespace ferrix
