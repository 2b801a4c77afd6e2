// A rescue map as a text file, in the mapfile format that data-recovery
// tools share (GNU ddrescue's): comment lines begun by '#', a status line
// "position phase pass", then one line "position size state" per block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rescue/block_map.h"

namespace ferrix {

// The text of `map`: the lines of `heading`, each given without '#' or
// line end, as comments, then the status line and the blocks, with
// positions and sizes in hexadecimal.
std::string FormatMap(const BlockMap& map, std::string_view heading);

enum class MapRead {
  kRead,       // *map holds the map of the text
  kEmpty,      // the text holds nothing but comments: a rescue not begun
  kMalformed,  // not a map
  kWrongSize,  // a map, but of a source of another size
};

// Reads the map of a source of `size` bytes from `text`. The blocks must
// follow one another up to `size`; bytes before the first are untried. A
// size below 0 is unknown: the blocks may end anywhere, and what lies
// beyond them is untried.
// Numbers are given as C++ integer constants: decimal, 0x hexadecimal or 0
// octal; the status line's pass, which older maps leave out, in decimal.
MapRead ParseMap(std::string_view text, std::int64_t size, BlockMap* map);

// Reads a map from `text` without a source to fit: its size is where its
// last block ends. Returns kRead, kEmpty (a map of no bytes) or kMalformed.
MapRead ParseMapAlone(std::string_view text, BlockMap* map);

}  // namespace ferrix
