// The decisions of the Windows backend about sparse files and block
// cloning, as plain code that takes the system's answers as given, so that
// a test drives it natively: Wine neither clones blocks nor keeps the
// allocated ranges that Windows reports.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace ferrix {

// One allocated range of a file, as the system reports it.
struct AllocatedRange {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

// FindData's answer for the bytes from `position` up to `end` of a file of
// `size` bytes, given the first range that the system reports allocated
// among the bytes from `position` up to min(end, size), or nullptr when it
// reports none there. The bytes at and beyond `size` are never a hole: they
// are read, so that the read finds where the file ends.
DataStretch StretchFromAllocatedRange(std::int64_t position, std::int64_t end,
                                      std::int64_t size,
                                      const AllocatedRange* first);

// What the system answered about cloning between two files.
struct CloneAnswers {
  // Both files lie on one volume, and it shares blocks between files
  // (FILE_SUPPORTS_BLOCK_REFCOUNTING).
  bool same_volume = false;
  bool volume_clones = false;
  // The volume's cluster size in bytes; 0 when unknown.
  std::int64_t cluster_size = 0;
  // The files' positions, the bytes asked for, and the source's size.
  std::int64_t source_position = 0;
  std::int64_t dest_position = 0;
  std::int64_t count = 0;
  std::int64_t source_size = 0;
};

// How a transfer goes: `head` bytes copied, then `middle` bytes cloned
// (whole clusters at cluster boundaries in both files, inside the source),
// then `tail` bytes copied. Without a middle, everything is the head.
struct ClonePlan {
  std::int64_t head = 0;
  std::int64_t middle = 0;
  std::int64_t tail = 0;
};

ClonePlan PlanClone(const CloneAnswers& answers);

// The most that one clone call is given: the system takes less than 4 GiB
// at a time.
inline constexpr std::int64_t kMaxCloneCall = std::int64_t{1} << 30;

}  // namespace ferrix
