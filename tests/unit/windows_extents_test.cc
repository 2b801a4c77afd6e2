/*
 * Checks two planning steps against tables of system answers. StretchFromAllocatedRange turns the
 * first allocated range the system reports, or none, into the stretch a read meets. PlanClone
 * splits a copy of count bytes into a copied head, a cloned middle and a copied tail. Each case
 * runs under SCOPED_TRACE with its description, so a failed expectation names its case.
 */
#include "platform/windows_extents.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ferrix {
namespace {

constexpr std::int64_t kMiB = 1 << 20;

// position and end bound the read asked for, and size is the file's size. any says whether the
// system reported a range at all, first is that range, and start and stop are the stretch
// expected.
struct StretchCase {
  const char* what;
  std::int64_t position, end, size;
  bool any;
  AllocatedRange first;
  std::int64_t start, stop;
};

// The system's answer for a file of 3 MiB unless said otherwise.
const StretchCase kStretches[] = {
    {"data from the position on",
     0,
     3 * kMiB,
     3 * kMiB,
     true,
     {0, kMiB},
     0,
     kMiB},
    {"a hole, then data",
     0,
     3 * kMiB,
     3 * kMiB,
     true,
     {kMiB, kMiB},
     kMiB,
     2 * kMiB},
    {"the range reported begins before the position",
     1000,
     3 * kMiB,
     3 * kMiB,
     true,
     {0, kMiB},
     1000,
     kMiB},
    {"the range reported runs past the end asked for",
     0,
     5000,
     3 * kMiB,
     true,
     {4096, kMiB},
     4096,
     5000},
    {"nothing allocated: all hole",
     100,
     2 * kMiB,
     3 * kMiB,
     false,
     {},
     2 * kMiB,
     2 * kMiB},
    // Beyond the size nothing is a hole: the read finds the end.
    {"nothing allocated up to the size, read on past it",
     0,
     4 * kMiB,
     3 * kMiB,
     false,
     {},
     3 * kMiB,
     4 * kMiB},
    {"data up to the size runs on past it",
     0,
     4 * kMiB,
     3 * kMiB,
     true,
     {2 * kMiB, kMiB},
     2 * kMiB,
     4 * kMiB},
    {"the position at the size",
     3 * kMiB,
     4 * kMiB,
     3 * kMiB,
     false,
     {},
     3 * kMiB,
     4 * kMiB},
    {"a file cut short meanwhile",
     2 * kMiB,
     3 * kMiB,
     kMiB,
     false,
     {},
     2 * kMiB,
     3 * kMiB},
};

TEST(WindowsExtentsTest, StretchFromTheFirstAllocatedRange) {
  for (const StretchCase& c : kStretches) {
    SCOPED_TRACE(c.what);
    // A null range stands for no allocated range. In the second case the range {kMiB, kMiB}, read
    // from position 0, gives the stretch kMiB to 2 MiB and skips the hole before it; in the fourth
    // case the stretch is cut to the end asked for, 5000.
    DataStretch got = StretchFromAllocatedRange(c.position, c.end, c.size,
                                                c.any ? &c.first : nullptr);
    EXPECT_EQ(got.start, c.start);
    EXPECT_EQ(got.end, c.stop);
    EXPECT_FALSE(got.failed);
  }
}

struct CloneCase {
  const char* what;
  CloneAnswers answers;
  ClonePlan plan;
};

constexpr std::int64_t k4K = 4096;
constexpr std::int64_t k64K = 65536;

// Sets both leading flags true, so only the last two cases of kClones, each of which sets one flag
// false, leave cloning off. The other fields follow as cluster size, from, to, count and source
// size.
CloneAnswers Answers(std::int64_t cluster, std::int64_t from, std::int64_t to,
                     std::int64_t count, std::int64_t source_size) {
  return {true, true, cluster, from, to, count, source_size};
}

// For example, with 4 KiB clusters, offsets 100 and 100 + 64 KiB and 1 MiB to copy, the head up to
// the first boundary is 4096 - 100 = 3996 bytes. The tail after the last boundary is 100 bytes,
// and the 1 MiB - 4 KiB between them is cloned.
const CloneCase kClones[] = {
    {"both at cluster boundaries, whole clusters",
     Answers(k4K, 0, 0, kMiB, kMiB),
     {0, kMiB, 0}},
    {"offsets a whole number of clusters apart",
     Answers(k4K, k4K, 3 * k4K, kMiB, 2 * kMiB),
     {0, kMiB, 0}},
    {"an unaligned head and tail are copied",
     Answers(k4K, 100, 100 + k64K, kMiB, 2 * kMiB),
     {k4K - 100, kMiB - k4K, 100}},
    {"the cluster size of the volume counts, not 4 KiB",
     Answers(k64K, k4K, k4K, kMiB, 2 * kMiB),
     {k64K - k4K, kMiB - k64K, k4K}},
    {"the source's last part cluster is copied",
     Answers(k4K, 0, 0, kMiB + 5000, kMiB + 5000),
     {0, kMiB + k4K, 5000 - k4K}},
    {"a count past the source's end is cloned up to it",
     Answers(k4K, 0, 0, 3 * kMiB, kMiB),
     {0, kMiB, 2 * kMiB}},
    // Everything copied:
    {"offsets not clusters apart",
     Answers(k4K, 1, 0, kMiB, 2 * kMiB),
     {kMiB, 0, 0}},
    {"less than a cluster", Answers(k4K, 0, 0, 4095, kMiB), {4095, 0, 0}},
    {"no whole cluster between the boundaries",
     Answers(k4K, 100, 100, 6000, kMiB),
     {6000, 0, 0}},
    {"the source ends before the first boundary",
     Answers(k4K, 100, 100, kMiB, 4000),
     {kMiB, 0, 0}},
    {"cluster size unknown", Answers(0, 0, 0, kMiB, kMiB), {kMiB, 0, 0}},
    {"the volume does not clone",
     {true, false, k4K, 0, 0, kMiB, kMiB},
     {kMiB, 0, 0}},
    {"two volumes", {false, true, k4K, 0, 0, kMiB, kMiB}, {kMiB, 0, 0}},
};

TEST(WindowsExtentsTest, CloneTheAlignedMiddleCopyHeadAndTail) {
  for (const CloneCase& c : kClones) {
    SCOPED_TRACE(c.what);
    ClonePlan got = PlanClone(c.answers);
    EXPECT_EQ(got.head, c.plan.head);
    EXPECT_EQ(got.middle, c.plan.middle);
    EXPECT_EQ(got.tail, c.plan.tail);
    // Whatever the plan, its three parts together account for every byte asked for.
    EXPECT_EQ(got.head + got.middle + got.tail, c.answers.count);
  }
}

}  // namespace
}  // namespace ferrix
