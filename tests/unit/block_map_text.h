// A rescue map's blocks as a line of text, for comparing maps in tests.
#pragma once

#include <string>

#include "rescue/block_map.h"

namespace ferrix {

// The blocks as "first+size:state" each, in order, separated by blanks.
inline std::string Blocks(const BlockMap& map) {
  std::string text;
  for (const MapBlock& block : map.blocks()) {
    if (!text.empty()) text += " ";
    text += std::to_string(block.first) + "+" + std::to_string(block.size) +
            ":" + static_cast<char>(block.state);
  }
  return text;
}

}  // namespace ferrix
