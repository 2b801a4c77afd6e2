/*
 * Reduces a block map over a byte range to a bounded number of cells, each showing the worst state
 * of any byte in it. GridOf sizes the cells, MapCells walks the blocks once and raises each
 * touched cell by Severity, and SliceText joins the result into a string of state characters.
 */
#include "mapview/map_cells.h"

#include <algorithm>

namespace ferrix {

int Severity(ByteState state) {
  switch (state) {
    case ByteState::kDone:
      return 0;
    case ByteState::kUntried:
      return 1;
    case ByteState::kUntrimmed:
      return 2;
    case ByteState::kUnscraped:
      return 3;
    case ByteState::kBad:
      return 4;
  }
  // Reached only for a value outside the listed states, which then ranks like done.
  return 0;
}

CellGrid GridOf(ByteRange range, std::int64_t most, std::int64_t unit) {
  std::int64_t length = range.end - range.first;
  if (length <= 0 || most <= 0 || unit <= 0) return {};
  // Rounded up, so that `most` cells always reach the end.
  std::int64_t cell_bytes = length / most + (length % most != 0);
  // Rounds the cell size up to a whole unit. Length 10000 with most 4 gives 2500, and unit 512
  // makes that 2560, so there are four cells and the last holds 2320 bytes.
  cell_bytes += (unit - cell_bytes % unit) % unit;
  return {cell_bytes, length / cell_bytes + (length % cell_bytes != 0)};
}

std::vector<ByteState> MapCells(const BlockMap& map, ByteRange range,
                                const CellGrid& grid) {
  std::vector<ByteState> cells(static_cast<std::size_t>(grid.count),
                               ByteState::kDone);
  if (grid.count == 0) return cells;
  auto worsen = [&](std::int64_t first, std::int64_t end, ByteState state) {
    first = std::max(first, range.first);
    end = std::min(end, range.end);
    if (first >= end) return;
    // With end exclusive, the cells run from the one holding the first byte to the one holding the
    // last byte.
    std::int64_t from = (first - range.first) / grid.cell_bytes;
    std::int64_t to = (end - 1 - range.first) / grid.cell_bytes;
    for (std::int64_t i = from; i <= to; ++i) {
      ByteState& cell = cells[static_cast<std::size_t>(i)];
      if (Severity(state) > Severity(cell)) cell = state;
    }
  };
  // A done block that spans many cells leaves them as they start: only the
  // cells at its ends can hold anything else, so a large map of few cells
  // costs one step per block.
  std::int64_t covered = range.first;
  // Starts at the last block that begins at or before range.first, since it may reach into the
  // range. upper_bound needs the blocks sorted by their first byte.
  auto first_block = std::upper_bound(
      map.blocks().begin(), map.blocks().end(), range.first,
      [](std::int64_t at, const MapBlock& b) { return at < b.first; });
  if (first_block != map.blocks().begin()) --first_block;
  for (auto block = first_block; block != map.blocks().end(); ++block) {
    if (block->first >= range.end) break;
    // The stretch between the covered end and this block lies in no block, so it counts as
    // untried.
    worsen(covered, block->first, ByteState::kUntried);
    if (block->state != ByteState::kDone) {
      worsen(block->first, block->first + block->size, block->state);
    }
    // max keeps covered from moving back when a block ends before an earlier one did.
    covered = std::max(covered, block->first + block->size);
  }
  worsen(covered, range.end, ByteState::kUntried);
  return cells;
}

std::string SliceText(const BlockMap& map, ByteRange range, int count) {
  std::string text;
  // Unit 1 lets the cells hold any byte count, and each state's value is taken as its character.
  for (ByteState state : MapCells(map, range, GridOf(range, count))) {
    text += static_cast<char>(state);
  }
  return text;
}

}  // namespace ferrix
