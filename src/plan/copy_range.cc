/*
 * Works out how much of the source a copy takes and where its bytes land in the destination, with
 * separate results where a size could not be learned.
 */
#include "plan/copy_range.h"

#include <algorithm>

namespace ferrix {

SourceRange SettleRange(std::int64_t size, std::int64_t offset,
                        std::int64_t length) {
  SourceRange range;
  if (size < 0) {
    range.end_unknown = true;
    range.length = length == 0 ? kUpToTheEnd : length;
    return range;
  }
  std::int64_t available = size - offset;
  // An offset of 100 into a 100-byte source leaves 0 bytes, which counts as beyond the end.
  if (available < 1) {
    range.beyond_end = true;
    return range;
  }
  range.shortened = length > available;
  range.length = length > available || length == 0 ? available : length;
  return range;
}

DestPlacement PlaceInDestination(std::int64_t size, std::int64_t offset,
                                 bool append) {
  DestPlacement place;
  if (size < 0) {
    place.offset = offset;
    place.no_end = append;
    return place;
  }
  place.offset = append ? size : offset;
  // The gap is how far the offset lies past the destination's end: offset 150 in a 100-byte file
  // gives 50.
  place.gap = std::max<std::int64_t>(place.offset - size, 0);
  return place;
}

}  // namespace ferrix
