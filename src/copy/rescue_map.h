// The arithmetic of a rescue, kept apart from the files so that it can be
// tested on its own: where the sector that holds a byte ends, and the map
// of the source's unreadable bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace ferrix {

// The source bytes from `first` up to, not including, `end`.
struct ByteRange {
  std::int64_t first = 0;
  std::int64_t end = 0;
};

// Where the read that starts at `at` stops: at the end of the sector of
// `sector_size` bytes that holds `at`, counted from the start of the file,
// or at `limit` when that comes first.
std::int64_t SectorEnd(std::int64_t at, int sector_size, std::int64_t limit);

// Notes `range` as unreadable. Ranges are noted in ascending order; one that
// begins where the last one ends extends it.
void AddUnreadable(std::vector<ByteRange>* map, ByteRange range);

}  // namespace ferrix
