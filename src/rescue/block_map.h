// The state of every byte of the source during a rescue: a list of
// contiguous blocks, each with the state of all of its bytes. It is what a
// rescue map file holds, and what the rescue works through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ferrix {

// The source bytes from `first` up to, not including, `end`.
struct ByteRange {
  std::int64_t first = 0;
  std::int64_t end = 0;
};

// The states, named by the characters that data-recovery tools write for
// them in their map files.
enum class ByteState : char {
  kUntried = '?',    // not read yet
  kUntrimmed = '*',  // a failed block read; its edges not read sector-wise
  kUnscraped = '/',  // inside a failed block, between bad sectors
  kBad = '-',        // read on its own sector by sector and failed
  kDone = '+',       // read and written
};

inline constexpr ByteState kByteStates[] = {
    ByteState::kUntried, ByteState::kUntrimmed, ByteState::kUnscraped,
    ByteState::kBad, ByteState::kDone};

// True when `c` is the character of a state; sets *state then.
bool ByteStateOf(char c, ByteState* state);

struct MapBlock {
  std::int64_t first = 0;
  std::int64_t size = 0;
  ByteState state = ByteState::kUntried;
};

// What the rescue was doing, for the map file's status line.
struct MapStatus {
  std::int64_t position = 0;
  // One of the byte states' characters, or '+' when the rescue finished.
  char phase = '?';
  int pass = 1;
};

class BlockMap {
 public:
  // A map of `size` bytes, all untried. A size below 0 is one that the
  // system did not tell: the map then reaches to the largest position, and
  // the reads find where the source ends (EndAt).
  explicit BlockMap(std::int64_t size = 0);

  std::int64_t size() const { return size_; }

  // True when the map was made for a source of unknown size: size() is
  // then only a bound that no read has found the source to pass.
  bool end_unknown() const { return end_unknown_; }

  // Where the bytes that were tried end: the map's size, or where the size
  // is unknown, the end of the last block that is not untried (0 if none).
  // A map file holds the map up to there, so that it grows as the reads
  // learn the size.
  std::int64_t Extent() const;

  // A read found nothing at `at`: the source ends there or before. The
  // bytes from `at` on leave the map.
  void EndAt(std::int64_t at);
  const std::vector<MapBlock>& blocks() const { return blocks_; }

  // Sets the bytes [first, first + size), clipped to the map, to `state`;
  // neighbours of one state become one block.
  void Mark(std::int64_t first, std::int64_t size, ByteState state);

  // The state of the byte at `at`; nothing outside the map.
  std::optional<ByteState> StateAt(std::int64_t at) const;

  // The first run of bytes in `state` that overlaps [from, to), clipped to
  // it; nothing when there is none.
  std::optional<ByteRange> Next(ByteState state, std::int64_t from,
                                std::int64_t to) const;

  // The last run of bytes in `state` that overlaps [from, to), clipped to
  // it; nothing when there is none.
  std::optional<ByteRange> Last(ByteState state, std::int64_t from,
                                std::int64_t to) const;

  // Every run of bytes in `state` that overlaps [from, to), clipped to it,
  // in order.
  std::vector<ByteRange> Ranges(ByteState state, std::int64_t from,
                                std::int64_t to) const;

  // The bytes in `state` over the whole map.
  std::int64_t Bytes(ByteState state) const { return bytes_[Index(state)]; }

  // The bytes in `state` within [from, to).
  std::int64_t BytesWithin(ByteState state, std::int64_t from,
                           std::int64_t to) const;

  MapStatus status;

 private:
  static std::size_t Index(ByteState state);
  // Makes a block begin at `at` and returns its index (the number of
  // blocks when `at` is the end of the map).
  std::size_t SplitAt(std::int64_t at);
  // The index of the block that holds `at`, which lies within the map.
  std::size_t IndexOf(std::int64_t at) const;

  std::int64_t size_;
  bool end_unknown_ = false;
  std::vector<MapBlock> blocks_;
  std::array<std::int64_t, 5> bytes_{};
};

}  // namespace ferrix
