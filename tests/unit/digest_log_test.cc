#include "readback/digest_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace ferrix {
namespace {

// Writes as they reach a log: (position, count), in the order written.
using Writes = std::vector<std::pair<std::int64_t, std::int64_t>>;

struct LogCase {
  const char* name;
  std::int64_t first, grid, unit, block;
  Writes writes;
};

// Units of 16 bytes, blocks of 64: small enough to hold many of each.
const LogCase kLogCases[] = {
    {"a copy in pieces of any size",
     5,
     5,
     64,
     64,
     {{5, 7}, {12, 30}, {42, 100}, {142, 1}, {143, 200}}},
    {"whole units forward", 0, 0, 16, 64, {{0, 64}, {64, 32}, {96, 160}}},
    {"whole units backward, as a rescue trims",
     0,
     0,
     16,
     64,
     {{240, 16}, {224, 16}, {208, 16}, {0, 32}, {192, 16}}},
    {"a short read continued in the same unit",
     0,
     0,
     16,
     64,
     {{0, 20}, {20, 50}, {70, 30}}},
    {"a unit filled in parts, out of order",
     0,
     0,
     16,
     64,
     {{0, 16}, {20, 12}, {64, 16}, {16, 4}, {32, 32}}},
    {"sectors off the grid of the destination",
     3,
     7,
     16,
     64,
     {{3, 4}, {7, 48}, {103, 16}, {55, 48}, {119, 30}}},
    {"scattered single sectors",
     0,
     0,
     16,
     64,
     {{160, 16}, {16, 16}, {480, 16}, {96, 16}, {0, 16}, {112, 16}}},
};

// The bytes a destination of 600 bytes holds.
std::vector<unsigned char> Disk() {
  std::vector<unsigned char> disk(600);
  for (std::size_t i = 0; i < disk.size(); ++i) {
    disk[i] = static_cast<unsigned char>(i * 37 + 11 + i / 256);
  }
  return disk;
}

void Write(DigestLog& log, const std::vector<unsigned char>& disk,
           const Writes& writes) {
  for (auto [at, count] : writes) log.Add(at, disk.data() + at, count);
  log.Finish();
}

// Reads `disk` back as the log's ranges say, into a log of the same grid.
void ReadBack(const DigestLog& written, const std::vector<unsigned char>& disk,
              DigestLog& back) {
  for (const DigestedRange& range : written.Ranges()) {
    back.Add(range.first, disk.data() + range.first, range.end - range.first);
    if (!range.whole_units) back.Finish();
  }
  back.Finish();
}

// The first block whose sums differ, or -1.
int FirstDifference(const DigestLog& a, const DigestLog& b) {
  std::size_t blocks = std::max(a.blocks(), b.blocks());
  for (std::size_t i = 0; i < blocks; ++i) {
    if (!(a.Sum(i) == b.Sum(i))) return static_cast<int>(i);
  }
  return -1;
}

TEST(DigestLogTest, ReadingBackWhatWasWrittenGivesTheSameSums) {
  const std::vector<unsigned char> disk = Disk();
  for (const LogCase& c : kLogCases) {
    DigestLog written(c.first, c.grid, c.unit, c.block);
    Write(written, disk, c.writes);
    DigestLog back(c.first, c.grid, c.unit, c.block);
    ReadBack(written, disk, back);
    EXPECT_EQ(FirstDifference(written, back), -1) << c.name;
    std::int64_t bytes = 0;
    for (const DigestedRange& range : written.Ranges()) {
      bytes += range.end - range.first;
    }
    std::int64_t wrote = 0;
    for (auto [at, count] : c.writes) wrote += count;
    EXPECT_EQ(bytes, wrote) << c.name;
  }
}

// Two readers that take every other piece of the ranges, a piece ending
// where a block does, each into a log of its own, add up to one reader.
TEST(DigestLogTest, ReadingBackInTwoLogsGivesTheSameSums) {
  const std::vector<unsigned char> disk = Disk();
  for (const LogCase& c : kLogCases) {
    DigestLog written(c.first, c.grid, c.unit, c.block);
    Write(written, disk, c.writes);
    DigestLog halves[2] = {{c.first, c.grid, c.unit, c.block},
                           {c.first, c.grid, c.unit, c.block}};
    int piece = 0;
    for (const DigestedRange& range : written.Ranges()) {
      for (std::int64_t at = range.first, end; at < range.end; at = end) {
        end = std::min(range.end, written.BlockEnd(written.BlockOf(at)));
        DigestLog& back = halves[piece++ % 2];
        // In two reads, as a window that a sector's alignment shortened.
        std::int64_t middle = at + (end - at) / 3;
        back.Add(at, disk.data() + at, middle - at);
        back.Add(middle, disk.data() + middle, end - middle);
        back.Finish();
      }
    }
    halves[0].AddSums(halves[1]);
    EXPECT_EQ(FirstDifference(written, halves[0]), -1) << c.name;
  }
}

TEST(DigestLogTest, EveryWrittenByteThatChangesShowsInItsBlock) {
  const std::vector<unsigned char> disk = Disk();
  for (const LogCase& c : kLogCases) {
    DigestLog written(c.first, c.grid, c.unit, c.block);
    Write(written, disk, c.writes);
    for (auto [at, count] : c.writes) {
      for (std::int64_t p = at; p < at + count; ++p) {
        std::vector<unsigned char> changed = disk;
        changed[p] ^= 0x10;
        DigestLog back(c.first, c.grid, c.unit, c.block);
        ReadBack(written, changed, back);
        int block = FirstDifference(written, back);
        ASSERT_GE(block, 0) << c.name << ", byte " << p;
        EXPECT_LE(written.BlockFirst(block), p) << c.name << ", byte " << p;
        EXPECT_GT(written.BlockEnd(block), p) << c.name << ", byte " << p;
      }
    }
  }
}

TEST(DigestLogTest, BytesOfAnotherPlaceOrNotWrittenAreToldApart) {
  const std::vector<unsigned char> disk = Disk();
  // Two whole units of one block swapped: the same bytes, in the wrong
  // places, as a disk that misplaces its writes holds them.
  DigestLog written(0, 0, 16, 64);
  Write(written, disk, {{0, 64}});
  std::vector<unsigned char> swapped = disk;
  std::swap_ranges(swapped.begin(), swapped.begin() + 16, swapped.begin() + 16);
  DigestLog back(0, 0, 16, 64);
  ReadBack(written, swapped, back);
  EXPECT_EQ(FirstDifference(written, back), 0);

  // Bytes that were not written are not read back, so a change there is
  // none of the log's business.
  DigestLog sparse(0, 0, 16, 64);
  Write(sparse, disk, {{16, 16}, {200, 8}});
  std::vector<unsigned char> elsewhere = disk;
  for (std::int64_t p : {0, 15, 32, 199, 208, 599}) elsewhere[p] ^= 1;
  DigestLog unchanged(0, 0, 16, 64);
  ReadBack(sparse, elsewhere, unchanged);
  EXPECT_EQ(FirstDifference(sparse, unchanged), -1);
}

TEST(DigestLogTest, DigestsAddUpWithCarry) {
  Digest sum{~0ULL, 5};
  sum.Add({2, 7});
  EXPECT_EQ(sum, (Digest{1, 13}));
  // The seed is the position: the same bytes elsewhere digest otherwise.
  const unsigned char bytes[4] = {1, 2, 3, 4};
  EXPECT_FALSE(DigestOf(bytes, 4, 0) == DigestOf(bytes, 4, 16));
  EXPECT_EQ(DigestOf(bytes, 4, 16), DigestOf(bytes, 4, 16));
}

}  // namespace
}  // namespace ferrix
