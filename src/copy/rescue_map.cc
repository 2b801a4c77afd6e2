/*
 * Works out where a read within one sector stops, and keeps the unreadable ranges as a sorted list
 * whose touching ranges are merged.
 */
#include "copy/rescue_map.h"

#include <algorithm>

namespace ferrix {

std::int64_t SectorEnd(std::int64_t at, int sector_size, std::int64_t limit) {
  // With 512-byte sectors, an `at` of 700 gives 1024, unless `limit` is smaller.
  return std::min(limit, (at / sector_size + 1) * sector_size);
}

void AddUnreadable(std::vector<ByteRange>* map, ByteRange range) {
  if (!map->empty() && map->back().end == range.first) {
    map->back().end = range.end;
  } else {
    map->push_back(range);
  }
}

}  // namespace ferrix
