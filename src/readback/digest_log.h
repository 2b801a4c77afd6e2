// Digests of the bytes a run writes into the destination, taken as they are
// written, so that one read of the destination afterwards tells whether it
// holds them, without the source. The bytes are digested in units on a grid
// (a sector of a rescue, a whole block of a copy), each unit seeded with its
// position, so that bytes found in another place never pass; the units'
// digests add up to one digest per block of at least 1 MiB, so that memory
// grows with the blocks and not with the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "readback/digest_hash.h"

namespace ferrix {

// The digest of `count` bytes that belong at `position`.
Digest DigestOf(const unsigned char* data, std::size_t count,
                std::int64_t position);

// Bytes of the destination that were digested together: a run of whole
// units, or a part of one unit.
struct DigestedRange {
  std::int64_t first = 0;
  std::int64_t end = 0;
  bool whole_units = false;
};

class DigestLog {
 public:
  // Digests bytes from `first` on in units of `unit` bytes, on a grid that
  // has a unit boundary at `grid`, and adds them up per block of `block`
  // bytes, a multiple of `unit`.
  DigestLog(std::int64_t first, std::int64_t grid, std::int64_t unit,
            std::int64_t block);
  ~DigestLog();

  // The `count` bytes written at `at`, within the range. Bytes that
  // continue the ones before in the same unit are digested with them.
  void Add(std::int64_t at, const unsigned char* data, std::int64_t count);

  // Ends the part of a unit that is being digested, so that the bytes
  // added next start a part of their own. Due after the last Add.
  void Finish();

  // Every range digested so far, in order of position. Adding the bytes
  // that the destination holds there to a log of the same grid, range by
  // range with Finish after each part of a unit, gives the same sums when
  // the destination holds what was written.
  std::vector<DigestedRange> Ranges() const;

  // The number of blocks that hold digested bytes, or lie before one that
  // does; block 0 holds `first`.
  std::size_t blocks() const { return sums_.size(); }

  // The sum of the digests of block `index`; none past the last block.
  Digest Sum(std::size_t index) const {
    return index < sums_.size() ? sums_[index] : Digest{};
  }

  std::int64_t grid() const { return grid_; }
  std::int64_t unit() const { return unit_; }
  std::int64_t block() const { return block_; }

  // Adds the sums of a log of the same grid, units and blocks, so that
  // bytes digested in two logs count as if in one.
  void AddSums(const DigestLog& other);

  // The block that holds the byte at `at`, at or after `first`.
  std::size_t BlockOf(std::int64_t at) const {
    return static_cast<std::size_t>((at - base_) / block_);
  }

  // The bytes of block `index`: [BlockFirst, BlockEnd).
  std::int64_t BlockFirst(std::size_t index) const;
  std::int64_t BlockEnd(std::size_t index) const;

 private:
  std::int64_t UnitFirst(std::int64_t at) const;
  void Record(std::int64_t first, std::int64_t end, const Digest& digest);

  std::int64_t first_;
  std::int64_t grid_;
  std::int64_t unit_;
  std::int64_t block_;
  // Where block 0 begins: the unit boundary at or before `first_`.
  std::int64_t base_;
  std::vector<Digest> sums_;
  std::vector<DigestedRange> ranges_;
  // The part of a unit being digested, [open_first_, open_end_), when
  // open_ is set.
  HashStream stream_;
  bool open_ = false;
  std::int64_t open_first_ = 0;
  std::int64_t open_end_ = 0;
};

}  // namespace ferrix
