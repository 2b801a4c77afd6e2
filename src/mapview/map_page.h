// The page of -mapview: a rescue map drawn as a self-contained HTML page,
// with inline SVG and CSS and nothing fetched from elsewhere, so that a
// browser shows it offline. The range is a grid of cells that fits one
// screen, each cell in the colour of the worst state inside it, with a
// legend, the current position marked, the totals as the rescue's report
// counts them, and what the rescue reads and writes.
#pragma once

#include <cstdint>
#include <string>

#include "rescue/block_map.h"

namespace ferrix {

// The most cells the grid has, and how many stand in one row of it.
inline constexpr std::int64_t kPageCells = 4000;
inline constexpr std::int64_t kPageColumns = 100;

// How often a page of a running rescue asks the browser to reload it.
inline constexpr int kPageReloadSeconds = 5;

struct PageFacts {
  // The map and the range of it that is drawn and counted.
  const BlockMap* map = nullptr;
  ByteRange range;
  // The source and the destination as typed; empty where not known.
  std::string source;
  std::string destination;
  // When the map was last saved, in seconds since 1970 UTC; below 0 where
  // not known.
  std::int64_t saved_at = -1;
  // The rescue is still running: the page asks to be reloaded.
  bool running = false;
  // A line on how the page came about, shown under the heading.
  std::string note;
};

// The totals of `range` of `map`, as the rescue's report counts them: the
// bytes rescued, found bad, and not yet tried (untried, untrimmed or
// unscraped).
struct PageTotals {
  std::int64_t rescued = 0;
  std::int64_t bad = 0;
  std::int64_t untried = 0;
};
PageTotals TotalsOf(const BlockMap& map, ByteRange range);

// The word for a map's phase character: "copying", "trimming" and so on,
// "finished" for '+'.
std::string PhaseName(char phase);

// A time in seconds since 1970 as "2024-05-01 13:45:07 UTC".
std::string UtcTime(std::int64_t seconds);

// The page's text. Its size is bounded by the number of cells, whatever
// the number of blocks in the map.
std::string MapPage(const PageFacts& facts);

}  // namespace ferrix
