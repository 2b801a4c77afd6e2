// A picture of a rescue map in a few cells: each cell stands for a run of
// the range and shows the worst state of any byte in it, so that a single
// bad sector in a large disk still shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rescue/block_map.h"

namespace ferrix {

// How bad a state is to see: done, untried, untrimmed, unscraped, bad.
int Severity(ByteState state);

// The cells of `range` when it is cut into at most `most` cells of a
// multiple of `unit` bytes each: every cell holds `cell_bytes` bytes but the
// last, which holds the rest. No cells for an empty range.
struct CellGrid {
  std::int64_t cell_bytes = 0;
  std::int64_t count = 0;
};
CellGrid GridOf(ByteRange range, std::int64_t most, std::int64_t unit = 1);

// The worst state in each cell of `grid` over `range` of `map`, in order;
// bytes of the range outside the map count as untried. One pass over the
// blocks, whatever their number.
std::vector<ByteState> MapCells(const BlockMap& map, ByteRange range,
                                const CellGrid& grid);

// The worst state of each of `count` slices of `range`, as the map's state
// characters ("++-+??"); fewer where the range holds fewer bytes.
std::string SliceText(const BlockMap& map, ByteRange range, int count);

}  // namespace ferrix
