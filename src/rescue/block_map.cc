/*
 * Keeps the source as a sorted list of blocks that run without gaps from 0 to size_, each with one
 * state, plus a running count of bytes per state in bytes_ that every change keeps in step with
 * the blocks. Changes work by cutting blocks at the edges they need (SplitAt) and then replacing,
 * merging or dropping whole blocks. Queries find the block that holds a position by binary search
 * over the blocks' starts (IndexOf), so they need no scan from the start.
 */
#include "rescue/block_map.h"

#include <algorithm>
#include <limits>

namespace ferrix {

// Looks through the five states in turn; on no match *state is left as it was.
bool ByteStateOf(char c, ByteState* state) {
  for (ByteState s : kByteStates) {
    if (static_cast<char>(s) == c) {
      *state = s;
      return true;
    }
  }
  return false;
}

// A size below 0 makes the map reach to the largest int64 and marks its end as unknown; a size of
// 0 leaves the map with no blocks at all.
BlockMap::BlockMap(std::int64_t size)
    : size_(size < 0 ? std::numeric_limits<std::int64_t>::max() : size),
      end_unknown_(size < 0) {
  if (size_ > 0) {
    blocks_.push_back({0, size_, ByteState::kUntried});
    bytes_[Index(ByteState::kUntried)] = size_;
  }
}

std::int64_t BlockMap::Extent() const {
  if (!end_unknown_) return size_;
  // With an unknown end, the untried tail reaches to the largest position and is skipped: for
  // blocks [0, 4096) done and [4096, max) untried, the extent is 4096.
  for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
    if (block->state != ByteState::kUntried) return block->first + block->size;
  }
  return 0;
}

void BlockMap::EndAt(std::int64_t at) {
  if (at < 0 || at >= size_) return;
  std::size_t i = SplitAt(at);
  // The counts of the blocks about to be dropped come off bytes_ first, while their states are
  // still there to be read.
  for (std::size_t k = i; k < blocks_.size(); ++k) {
    bytes_[Index(blocks_[k].state)] -= blocks_[k].size;
  }
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i),
                blocks_.end());
  size_ = at;
}

std::size_t BlockMap::Index(ByteState state) {
  for (std::size_t i = 0; i < 5; ++i) {
    if (kByteStates[i] == state) return i;
  }
  // Reached only by a value outside the five states, which then counts as untried.
  return 0;
}

std::size_t BlockMap::IndexOf(std::int64_t at) const {
  // Finds the first block that begins after `at`; the one before it holds `at`. For starts 0, 100
  // and 300 with at = 150, that is index 2, so the result is 1. This needs at least one block and
  // at >= 0.
  auto after = std::upper_bound(
      blocks_.begin(), blocks_.end(), at,
      [](std::int64_t a, const MapBlock& b) { return a < b.first; });
  return static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

std::size_t BlockMap::SplitAt(std::int64_t at) {
  if (at >= size_) return blocks_.size();
  std::size_t i = IndexOf(at);
  MapBlock& block = blocks_[i];
  if (block.first == at) return i;
  // Splitting [100, 300) at 150 leaves [100, 150) at i and inserts [150, 300) at i + 1, with the
  // same state; the counts do not change.
  MapBlock tail{at, block.first + block.size - at, block.state};
  block.size = at - block.first;
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
  return i + 1;
}

void BlockMap::Mark(std::int64_t first, std::int64_t size, ByteState state) {
  // A range that begins before 0 loses its part below 0: first -10, size 30 becomes first 0, size
  // 20.
  if (first < 0) {
    size += first;
    first = 0;
  }
  // Clipped before it is added, so that no end passes the largest number.
  std::int64_t end = size < size_ - first ? first + size : size_;
  if (first >= end) return;
  std::size_t i = SplitAt(first);
  std::size_t j = SplitAt(end);
  // After both splits, the blocks i to j - 1 cover exactly [first, end), so taking their counts
  // off and adding end - first keeps bytes_ exact.
  for (std::size_t k = i; k < j; ++k) {
    bytes_[Index(blocks_[k].state)] -= blocks_[k].size;
  }
  bytes_[Index(state)] += end - first;
  auto begin = blocks_.begin();
  blocks_.erase(begin + static_cast<std::ptrdiff_t>(i) + 1,
                begin + static_cast<std::ptrdiff_t>(j));
  blocks_[i] = {first, end - first, state};
  // The right neighbour is merged first, so that i still points at the new block when the left
  // neighbour takes it in.
  if (i + 1 < blocks_.size() && blocks_[i + 1].state == state) {
    blocks_[i].size += blocks_[i + 1].size;
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
  if (i > 0 && blocks_[i - 1].state == state) {
    blocks_[i - 1].size += blocks_[i].size;
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::optional<ByteState> BlockMap::StateAt(std::int64_t at) const {
  if (at < 0 || at >= size_) return std::nullopt;
  return blocks_[IndexOf(at)].state;
}

std::optional<ByteRange> BlockMap::Next(ByteState state, std::int64_t from,
                                        std::int64_t to) const {
  from = std::max<std::int64_t>(from, 0);
  to = std::min(to, size_);
  if (from >= to) return std::nullopt;
  // Starts at the block that holds `from` and stops at the first block that begins at or after
  // `to`.
  for (std::size_t i = IndexOf(from);
       i < blocks_.size() && blocks_[i].first < to; ++i) {
    const MapBlock& block = blocks_[i];
    if (block.state == state) {
      return ByteRange{std::max(block.first, from),
                       std::min(block.first + block.size, to)};
    }
  }
  return std::nullopt;
}

std::optional<ByteRange> BlockMap::Last(ByteState state, std::int64_t from,
                                        std::int64_t to) const {
  from = std::max<std::int64_t>(from, 0);
  to = std::min(to, size_);
  if (from >= to) return std::nullopt;
  // Starts one past the block that holds to - 1 and walks back, stopping once a block ends at or
  // before `from`.
  for (std::size_t i = IndexOf(to - 1) + 1; i-- > 0;) {
    const MapBlock& block = blocks_[i];
    if (block.first + block.size <= from) break;
    if (block.state == state) {
      return ByteRange{std::max(block.first, from),
                       std::min(block.first + block.size, to)};
    }
  }
  return std::nullopt;
}

std::vector<ByteRange> BlockMap::Ranges(ByteState state, std::int64_t from,
                                        std::int64_t to) const {
  std::vector<ByteRange> ranges;
  std::int64_t at = from;
  while (std::optional<ByteRange> range = Next(state, at, to)) {
    ranges.push_back(*range);
    // Each search resumes at the end of the range just found, which is clipped to `to`, so the
    // loop ends once Next finds nothing more.
    at = range->end;
  }
  return ranges;
}

std::int64_t BlockMap::BytesWithin(ByteState state, std::int64_t from,
                                   std::int64_t to) const {
  std::int64_t total = 0;
  for (const ByteRange& range : Ranges(state, from, to)) {
    total += range.end - range.first;
  }
  return total;
}

}  // namespace ferrix
