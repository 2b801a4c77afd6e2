// The arithmetic of a copy, kept apart from the files so that it can be
// tested on its own: how much of the source is copied, and where in the
// destination the bytes go.
#pragma once

#include <cstdint>

namespace ferrix {

struct SourceRange {
  // The offset lies at or beyond the end of the source: nothing to copy.
  bool beyond_end = false;
  // The length asked for ran past the end of the source and was shortened.
  bool shortened = false;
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
};

// Places the bytes in a destination of `size` bytes: at `offset`, or at its
// end with `append`. A size that could not be taken (negative) counts as 0.
DestPlacement PlaceInDestination(std::int64_t size, std::int64_t offset,
                                 bool append);

}  // namespace ferrix
