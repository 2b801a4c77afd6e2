// The plan of a run: what the copy job settled once the files were open,
// handed to every stage as it is and never changed. The run record keeps
// what the command line asked for; the plan says what the run does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plan/copy_range.h"

namespace ferrix {

// How the bytes are read: in order, or by the rescue in an order of its own,
// which takes a source that can be positioned.
enum class JobKind { kCopy, kRescue };

// What the destination is: a file, which grows as it is written; a device
// of a known, fixed size (a disk, a Windows drive), or one whose size is not
// told; a stream (a pipe, a terminal), which takes bytes only in order.
enum class DestKind { kFile, kDevice, kStream };

// What the rescue's map says of the destination, learnt before it opens.
struct MapFacts {
  // -map names a map.
  bool given = false;
  // Where the map's heading puts the range's first source byte, when it
  // names a place for it in this destination.
  std::optional<std::int64_t> dest_first;
  // One past the last source byte the map holds as done; 0 for none.
  std::int64_t done_end = 0;
};

// What the copy job learnt before it settles the plan: the command line's
// values from the run record, and the answers of the open files.
struct PlanFacts {
  // From the run record.
  std::int64_t source_offset = 0;
  std::int64_t dest_offset = 0;
  bool append = false;
  bool rescue = false;
  bool verify = false;
  bool length_given = false;
  // From the source: the settled range, whether it can be positioned and
  // the sector size its reads go in.
  SourceRange range;
  bool source_positions = true;
  int sector_size = 512;
  // From the destination: its kind, its size when opened (-1 when
  // unknown), and whether the run created it.
  DestKind dest_kind = DestKind::kFile;
  std::int64_t dest_size = -1;
  bool dest_created = false;
  MapFacts map;
};

struct Plan {
  JobKind kind = JobKind::kCopy;
  bool with_map = false;
  bool read_back = false;
  // The source range: `length` bytes from `source_first`. Where the
  // source's size is unknown, `length` is an upper bound or kUpToTheEnd,
  // and only the reads find the end.
  std::int64_t source_first = 0;
  std::int64_t length = 0;
  bool source_end_unknown = false;
  // -l gave the length, so that an end found early is told as shortened.
  bool length_given = false;
  // Source byte `source_first` lands at `dest_first`; `gap` zero bytes go
  // first at the destination's end to reach it.
  std::int64_t dest_first = 0;
  std::int64_t gap = 0;
  int sector_size = 512;
  DestKind dest_kind = DestKind::kFile;
  // The destination's size when it was opened; -1 when unknown.
  std::int64_t dest_size = -1;
  bool dest_created = false;
  MapFacts map;

  // The destination byte where source byte `at` lands.
  std::int64_t DestAt(std::int64_t at) const {
    return dest_first + (at - source_first);
  }
  // The source byte that lands at destination byte `at`.
  std::int64_t SourceAt(std::int64_t at) const {
    return source_first + (at - dest_first);
  }
};

// Why no plan could be made; the copy job tells it.
enum class PlanRefusal {
  kNone,
  // -deof into a destination whose end is unknown.
  kNoEndToAppend,
  // A destination of fixed size that the range overruns.
  kTooSmall,
  // The destination no longer holds what the map holds as done.
  kMapNotHeld,
};

struct PlanResult {
  Plan plan;
  PlanRefusal refusal = PlanRefusal::kNone;
  // The words behind the fixed line, for standard error.
  std::string reason;
};

// Settles the plan from the facts, before anything is written.
PlanResult MakePlan(const PlanFacts& facts);

}  // namespace ferrix
