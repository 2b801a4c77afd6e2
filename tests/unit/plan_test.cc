/*
 * Checks MakePlan against a table of jobs. Each row sets the facts of one job, and the table test
 * copies them into a PlanFacts, runs MakePlan, and compares either the refusal or the accepted
 * plan's placement, gap and kind. A refused result must carry a reason and an accepted one must
 * not. Two further tests check the exact wording of the reasons for a destination that is too
 * small and for a map whose done bytes the destination no longer holds.
 */
#include "plan/plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ferrix {
namespace {

// A size nobody knows, as the device and stream destinations in the rows below report it.
constexpr std::int64_t kUnknown = -1;

// One row: the facts that matter for it, and the plan or the refusal.
struct PlanCase {
  const char* what;
  // The source range: settled length, end unknown; -s and -l given.
  std::int64_t length;
  bool end_unknown;
  std::int64_t source_offset;
  // -d, or -deof; -rescue and whether the source can be positioned.
  std::int64_t dest_offset;
  bool append;
  bool rescue;
  bool source_positions;
  DestKind dest_kind;
  std::int64_t dest_size;
  // The map: its place for the first byte, one past its last done byte.
  std::optional<std::int64_t> map_first;
  // Counted in the source's numbering: in the row of a file shortened by a byte, 600 with source
  // offset 100 and destination offset 50 lands at destination byte 550, so a 550-byte file holds
  // the done bytes and a 549-byte one is refused.
  std::int64_t map_done_end;
  // What comes of it: the plan's placement and kind, or a refusal.
  PlanRefusal refusal;
  // As the rows show, the gap is how far the first byte lands past the destination's current end:
  // -d 500 into a 200-byte file gives 300, and a place inside the file gives 0.
  std::int64_t dest_first, gap;
  JobKind kind;
};

// In the device rows, 513 bytes from byte 512 need 1025, one more than the device's 1024. A pipe's
// rescue is planned as a plain copy because its source cannot be positioned.
const PlanCase kCases[] = {
    {"a copy into a new file",
     100,
     false,
     0,
     0,
     false,
     false,
     true,
     DestKind::kFile,
     0,
     {},
     0,
     PlanRefusal::kNone,
     0,
     0,
     JobKind::kCopy},
    {"-d past the end of a file makes a gap",
     100,
     false,
     0,
     500,
     false,
     false,
     true,
     DestKind::kFile,
     200,
     {},
     0,
     PlanRefusal::kNone,
     500,
     300,
     JobKind::kCopy},
    {"-deof lands at the file's end",
     100,
     false,
     0,
     0,
     true,
     false,
     true,
     DestKind::kFile,
     200,
     {},
     0,
     PlanRefusal::kNone,
     200,
     0,
     JobKind::kCopy},
    {"-deof into a device whose end is unknown",
     100,
     false,
     0,
     0,
     true,
     false,
     true,
     DestKind::kDevice,
     kUnknown,
     {},
     0,
     PlanRefusal::kNoEndToAppend,
     0,
     0,
     JobKind::kCopy},
    {"a device that holds the range",
     512,
     false,
     0,
     512,
     false,
     false,
     true,
     DestKind::kDevice,
     1024,
     {},
     0,
     PlanRefusal::kNone,
     512,
     0,
     JobKind::kCopy},
    {"a device one byte too small",
     513,
     false,
     0,
     512,
     false,
     false,
     true,
     DestKind::kDevice,
     1024,
     {},
     0,
     PlanRefusal::kTooSmall,
     0,
     0,
     JobKind::kCopy},
    {"a device behind whose end the range starts",
     10,
     false,
     0,
     2048,
     false,
     true,
     true,
     DestKind::kDevice,
     1024,
     {},
     0,
     PlanRefusal::kTooSmall,
     0,
     0,
     JobKind::kRescue},
    {"a device and a source of unknown size: the reads find the end",
     kUpToTheEnd,
     true,
     0,
     0,
     false,
     false,
     true,
     DestKind::kDevice,
     1024,
     {},
     0,
     PlanRefusal::kNone,
     0,
     0,
     JobKind::kCopy},
    {"a device of unknown size is not refused",
     1 << 20,
     false,
     0,
     0,
     false,
     false,
     true,
     DestKind::kDevice,
     kUnknown,
     {},
     0,
     PlanRefusal::kNone,
     0,
     0,
     JobKind::kCopy},
    {"a stream has no size to overrun",
     1 << 20,
     false,
     0,
     0,
     false,
     true,
     true,
     DestKind::kStream,
     kUnknown,
     {},
     0,
     PlanRefusal::kNone,
     0,
     0,
     JobKind::kRescue},
    {"a rescue of a pipe copies in order",
     100,
     true,
     0,
     0,
     false,
     true,
     false,
     DestKind::kFile,
     0,
     {},
     0,
     PlanRefusal::kNone,
     0,
     0,
     JobKind::kCopy},
    {"-deof resumes where the map put the range", 100, false, 0, 0, true, true,
     true, DestKind::kFile, 4096, 512, 0, PlanRefusal::kNone, 512, 0,
     JobKind::kRescue},
    {"a map's place past the end of the file makes a gap", 100, false, 0, 0,
     true, true, true, DestKind::kFile, 100, 512, 0, PlanRefusal::kNone, 512,
     412, JobKind::kRescue},
    {"a file that holds every done byte", 1000, false, 0, 0, false, true, true,
     DestKind::kFile, 600, 0, 600, PlanRefusal::kNone, 0, 0, JobKind::kRescue},
    {"a file emptied since the map was saved", 1000, false, 0, 0, false, true,
     true, DestKind::kFile, 0, 0, 600, PlanRefusal::kMapNotHeld, 0, 0,
     JobKind::kRescue},
    {"a file shortened by a byte", 1000, false, 100, 50, false, true, true,
     DestKind::kFile, 549, 50, 600, PlanRefusal::kMapNotHeld, 0, 0,
     JobKind::kRescue},
    {"the done bytes are placed by the map", 1000, false, 100, 50, false, true,
     true, DestKind::kFile, 550, 50, 600, PlanRefusal::kNone, 50, 0,
     JobKind::kRescue},
    {"a stream takes every byte again", 1000, false, 0, 0, false, true, true,
     DestKind::kStream, kUnknown, 0, 600, PlanRefusal::kNone, 0, 0,
     JobKind::kRescue},
};

TEST(MakePlan, Table) {
  for (const PlanCase& c : kCases) {
    PlanFacts facts;
    facts.range.length = c.length;
    facts.range.end_unknown = c.end_unknown;
    facts.source_offset = c.source_offset;
    facts.dest_offset = c.dest_offset;
    facts.append = c.append;
    facts.rescue = c.rescue;
    facts.source_positions = c.source_positions;
    facts.dest_kind = c.dest_kind;
    facts.dest_size = c.dest_size;
    // An empty map_first in a row means no map was given.
    facts.map.given = c.map_first.has_value();
    facts.map.dest_first = c.map_first;
    facts.map.done_end = c.map_done_end;
    PlanResult result = MakePlan(facts);
    EXPECT_EQ(result.refusal, c.refusal) << c.what;
    // A reason is given exactly when the plan is refused.
    EXPECT_EQ(result.reason.empty(), c.refusal == PlanRefusal::kNone) << c.what;
    // A refused result's plan is not checked.
    if (c.refusal != PlanRefusal::kNone) continue;
    const Plan& plan = result.plan;
    EXPECT_EQ(plan.dest_first, c.dest_first) << c.what;
    EXPECT_EQ(plan.gap, c.gap) << c.what;
    EXPECT_EQ(plan.kind, c.kind) << c.what;
    // The source range passes through unchanged, kUpToTheEnd included.
    EXPECT_EQ(plan.source_first, c.source_offset) << c.what;
    EXPECT_EQ(plan.length, c.length) << c.what;
    // SourceAt and DestAt must undo each other whatever the offsets, so byte 777 comes back as
    // 777.
    EXPECT_EQ(plan.DestAt(plan.SourceAt(777)), 777) << c.what;
  }
}

// The offered length is the size less the offset: 524288 − 4096 = 520192. Once the offset, 614400,
// lies past the end, nothing fits and no -l is offered.
TEST(MakePlan, TooSmallTellsTheSizeAndWhatFits) {
  PlanFacts facts;
  facts.range.length = 1 << 20;
  facts.dest_offset = 4096;
  facts.dest_kind = DestKind::kDevice;
  facts.dest_size = 512 << 10;
  EXPECT_EQ(MakePlan(facts).reason,
            "it holds 524288 bytes, too few for 1048576 from byte 4096; "
            "-l 520192 writes what fits");
  facts.dest_offset = 600 << 10;
  EXPECT_EQ(MakePlan(facts).reason,
            "it holds 524288 bytes, too few for 1048576 from byte 614400");
}

// The map's done end of 600 is reported as its last byte, 599, against a destination that holds
// only 10 bytes.
TEST(MakePlan, MapNotHeldTellsWhereTheDoneBytesEnd) {
  PlanFacts facts;
  facts.range.length = 1000;
  facts.rescue = true;
  facts.dest_size = 10;
  facts.map.given = true;
  facts.map.dest_first = 0;
  facts.map.done_end = 600;
  EXPECT_EQ(MakePlan(facts).reason,
            "it holds 10 bytes, but the map holds bytes up to byte 599 of it "
            "as rescued");
}

}  // namespace
}  // namespace ferrix
