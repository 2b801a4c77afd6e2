// The arithmetic of a copy, kept apart from the files so that it can be
// tested on its own: how much of the source is copied, and where in the
// destination the bytes go. A size below 0 is one that could not be
// learned, such as that of a device whose driver does not tell it.
#pragma once

#include <cstdint>
#include <limits>

namespace ferrix {

// The length of a copy that goes on until the source ends.
inline constexpr std::int64_t kUpToTheEnd =
    std::numeric_limits<std::int64_t>::max();

// Why a source that ended before the settled length was not copied, in the
// words that follow "Cannot read": a copy and a rescue tell it alike.
inline constexpr char kEndedEarly[] =
    "it ended before the size it had at the start";

struct SourceRange {
  // The offset lies at or beyond the end of the source: nothing to copy.
  bool beyond_end = false;
  // The length asked for ran past the end of the source and was shortened.
  bool shortened = false;
  // The size is unknown, so only the end of the reads can tell where the
  // source ends; `length` is then an upper bound, or kUpToTheEnd.
  bool end_unknown = false;
  // The bytes to copy; a negative length copies nothing.
  std::int64_t length = 0;
};

// Settles `length` bytes from `offset` against a source of `size` bytes. A
// length of 0 stands for everything up to the end.
SourceRange SettleRange(std::int64_t size, std::int64_t offset,
                        std::int64_t length);

struct DestPlacement {
  // Where the copied bytes go.
  std::int64_t offset = 0;
  // Zero bytes to write first, at the end of the destination, to reach
  // `offset`; 0 when the offset lies within the destination.
  std::int64_t gap = 0;
  // Appending was asked for, but the destination's end is unknown.
  bool no_end = false;
};

// Places the bytes in a destination of `size` bytes: at `offset`, or at its
// end with `append`. Where the size is unknown, nothing is known to lie
// beyond the destination's end: the bytes go to `offset` without a gap, and
// there is no end to append at.
DestPlacement PlaceInDestination(std::int64_t size, std::int64_t offset,
                                 bool append);

}  // namespace ferrix
