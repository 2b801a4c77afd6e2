#include "copy/rescue_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ferrix {
namespace {

struct SectorCase {
  std::int64_t at;
  int sector_size;
  std::int64_t limit, end;
};

const SectorCase kSectors[] = {
    // at size limit -> end
    {0, 512, 16384, 512},        // a whole sector
    {511, 512, 16384, 512},      // its last byte alone
    {512, 512, 16384, 1024},     // the next one
    {100, 512, 16384, 512},      // a read begun inside a sector ends with it
    {16000, 512, 16100, 16100},  // the block ends first
    {16383, 512, 16384, 16384},  //
    {2048, 2048, 100000, 4096},  // a CD's sectors
    {4097, 4096, 100000, 8192},  //
    // Beyond 4 GiB, where 32-bit arithmetic would wrap.
    {0x100000100LL, 512, 0x100004000LL, 0x100000200LL},
};

TEST(SectorEnd, Table) {
  for (const SectorCase& c : kSectors) {
    SCOPED_TRACE(testing::Message() << "at " << c.at << " sector "
                                    << c.sector_size << " limit " << c.limit);
    EXPECT_EQ(SectorEnd(c.at, c.sector_size, c.limit), c.end);
  }
}

struct MapCase {
  const char* what;
  std::vector<ByteRange> noted, map;
};

bool operator==(const ByteRange& a, const ByteRange& b) {
  return a.first == b.first && a.end == b.end;
}

const MapCase kMaps[] = {
    {"nothing noted", {}, {}},
    {"one sector", {{512, 1024}}, {{512, 1024}}},
    {"adjacent sectors merge",
     {{512, 1024}, {1024, 1536}, {1536, 2048}},
     {{512, 2048}}},
    {"a readable sector between keeps them apart",
     {{512, 1024}, {1536, 2048}},
     {{512, 1024}, {1536, 2048}}},
    {"a range from inside a sector joins the next",
     {{700, 1024}, {1024, 1536}, {4096, 4100}},
     {{700, 1536}, {4096, 4100}}},
};

TEST(AddUnreadable, Table) {
  for (const MapCase& c : kMaps) {
    SCOPED_TRACE(c.what);
    std::vector<ByteRange> map;
    for (const ByteRange& range : c.noted) AddUnreadable(&map, range);
    ASSERT_EQ(map.size(), c.map.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
      EXPECT_TRUE(map[i] == c.map[i])
          << "range " << i << " is " << map[i].first << " to " << map[i].end;
    }
  }
}

}  // namespace
}  // namespace ferrix
