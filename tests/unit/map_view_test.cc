/*
 * Checks the map view. GridOf splits a byte range into at most a given number of cells, each a
 * whole number of units long. MapCells gives each cell the worst state of any byte in it, and
 * SliceText gives such a row as the map's characters. MapPage draws PageFacts into a page that
 * fetches nothing from elsewhere. TotalsOf must give the same figures as RescueState does.
 * CellText casts each ByteState to its character, so the expected cells are written in map
 * characters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "mapview/map_cells.h"
#include "mapview/map_page.h"
#include "rescue/block_map.h"
#include "rescue/rescue_state.h"

namespace ferrix {
namespace {

constexpr std::int64_t kTiB = std::int64_t{1} << 40;

struct Area {
  std::int64_t first, size;
  ByteState state;
};

// The whole map is marked `rest` first and the areas after it, in order, so a later area
// overwrites an earlier one where they meet.
BlockMap MapOf(std::int64_t size, const std::vector<Area>& areas,
               ByteState rest = ByteState::kDone) {
  BlockMap map(size);
  map.Mark(0, size, rest);
  for (const Area& area : areas) map.Mark(area.first, area.size, area.state);
  return map;
}

std::string CellText(const BlockMap& map, ByteRange range, std::int64_t most,
                     std::int64_t unit = 1) {
  std::string text;
  for (ByteState state : MapCells(map, range, GridOf(range, most, unit))) {
    text += static_cast<char>(state);
  }
  return text;
}

struct CellCase {
  const char* what;
  BlockMap map;
  ByteRange range;
  std::int64_t most;
  std::string cells;
};

TEST(MapCells, EachCellShowsTheWorstStateInIt) {
  // Worked numbers: with 8 cells of 2^37 bytes, the bad sector at 2^39 + 4096 falls in cell 4, the
  // fifth. The "-/" case shows bad outranking unscraped, trimming and untried, and unscraped
  // outranking untrimmed. In the range 100 to 900, four cells of 200 bytes put byte 550 in the
  // third cell.
  const CellCase kCases[] = {
      {"one bad sector in a huge range",
       MapOf(kTiB, {{kTiB / 2 + 4096, 512, ByteState::kBad}}),
       {0, kTiB},
       8,
       "++++-+++"},
      {"the last byte of a huge range",
       MapOf(kTiB, {{kTiB - 1, 1, ByteState::kUnscraped}}),
       {0, kTiB},
       4,
       "+++/"},
      {"many small areas in one cell, the worst wins",
       MapOf(1000, {{10, 5, ByteState::kUntrimmed},
                    {20, 5, ByteState::kBad},
                    {30, 5, ByteState::kUnscraped},
                    {40, 5, ByteState::kUntried},
                    {510, 1, ByteState::kUntrimmed},
                    {520, 1, ByteState::kUnscraped}}),
       {0, 1000},
       2,
       "-/"},
      {"untried is worse than rescued only",
       MapOf(300, {{150, 1, ByteState::kUntried}}),
       {0, 300},
       3,
       "+?+"},
      // 1000 bytes in cells of 334: the last one holds 332.
      {"a range not a multiple of the cell",
       MapOf(1000, {{999, 1, ByteState::kBad}}),
       {0, 1000},
       3,
       "++-"},
      {"an area on the border of two cells marks both",
       MapOf(1000, {{499, 2, ByteState::kBad}}),
       {0, 1000},
       2,
       "--"},
      {"a range inside the map, from its own first byte",
       MapOf(1000, {{0, 100, ByteState::kBad},
                    {900, 100, ByteState::kBad},
                    {550, 1, ByteState::kUntrimmed}}),
       {100, 900},
       4,
       "++*+"},
      {"bytes past the map's end count as untried",
       MapOf(100, {}),
       {0, 200},
       2,
       "+?"},
      {"fewer bytes than cells: a byte each",
       MapOf(3, {{1, 1, ByteState::kBad}}),
       {0, 3},
       10,
       "+-+"},
      {"an empty range has no cells", MapOf(100, {}), {50, 50}, 10, ""},
  };
  for (const CellCase& c : kCases) {
    EXPECT_EQ(CellText(c.map, c.range, c.most), c.cells) << c.what;
  }
}

TEST(MapCells, GridCoversTheRangeInWholeUnits) {
  struct GridCase {
    ByteRange range;
    std::int64_t most, unit, cell_bytes, count;
  };
  // Worked example: 2^40 bytes over 4000 cells needs 274877907 bytes a cell, which rounds up to
  // 536871 units of 512 bytes, that is 274877952 bytes. An empty range gives no cells of no bytes.
  const GridCase kCases[] = {
      {{0, 1048576}, 4000, 512, 512, 2048},
      {{0, 1000}, 3, 1, 334, 3},
      {{0, 1001}, 4000, 512, 512, 2},
      {{0, kTiB}, 4000, 512, 274877952, 4000},
      {{0, INT64_MAX}, 4000, 512, 2305843009213952, 4000},
      {{7, 7}, 4000, 512, 0, 0},
  };
  for (const GridCase& c : kCases) {
    CellGrid grid = GridOf(c.range, c.most, c.unit);
    EXPECT_EQ(grid.cell_bytes, c.cell_bytes) << c.range.end;
    EXPECT_EQ(grid.count, c.count) << c.range.end;
    EXPECT_LE(grid.count, c.most);
    if (grid.count > 0) {
      // As many cells as it takes to hold the range, none more.
      EXPECT_EQ((c.range.end - c.range.first - 1) / grid.cell_bytes + 1,
                grid.count);
      EXPECT_EQ(grid.cell_bytes % c.unit, 0);
    }
  }
}

TEST(MapCells, SlicesAreTheMapsCharacters) {
  BlockMap map = MapOf(1000, {{0, 300, ByteState::kDone}}, ByteState::kUntried);
  // Ten characters over 1000 bytes, 100 bytes each. The bad area from 950 to 960 turns only the
  // tenth character into "-".
  EXPECT_EQ(SliceText(map, {0, 1000}, 10), "+++???????");
  map.Mark(700, 300, ByteState::kDone);
  map.Mark(950, 10, ByteState::kBad);
  EXPECT_EQ(SliceText(map, {0, 1000}, 10), "+++????++-");
}

// A map whose every other cell holds a bad sector among many blocks: the
// worst case for the page, whose cells then differ from their neighbours.
BlockMap Scattered(std::int64_t cells, std::int64_t blocks_per_cell) {
  // A cell is blocks_per_cell sectors of 512 bytes. In each even cell every other sector is
  // marked, alternating bad and unscraped, and odd cells stay done.
  std::int64_t cell = 512 * blocks_per_cell;
  BlockMap map(cells * cell);
  map.Mark(0, cells * cell, ByteState::kDone);
  for (std::int64_t i = 0; i < cells; i += 2) {
    for (std::int64_t b = 0; b < blocks_per_cell; b += 2) {
      map.Mark(i * cell + b * 512, 512,
               b % 4 == 0 ? ByteState::kBad : ByteState::kUnscraped);
    }
  }
  return map;
}

TEST(MapPage, ItsSizeIsBoundedWhateverTheBlocks) {
  for (std::int64_t per_cell : {1, 2, 64}) {
    // A map of kPageCells cells, so no page cell can take several map cells and hide their
    // differences.
    BlockMap map = Scattered(kPageCells, per_cell);
    PageFacts facts;
    facts.map = &map;
    facts.range = {0, map.size()};
    facts.running = true;
    std::string page = MapPage(facts);
    // The page must stay below 256 KiB however many blocks the map holds, up to 64 marked sectors
    // a cell.
    EXPECT_LT(page.size(), 256u * 1024) << per_cell << " blocks a cell";
    // Every cell is drawn: half of them bad or unscraped.
    EXPECT_NE(page.find("class=\"b\" d=\"M0 0h10v10h-10z"), std::string::npos);
  }
}

TEST(MapPage, AsksToReloadOnlyWhileRunningAndFetchesNothing) {
  BlockMap map = MapOf(4096, {{1024, 512, ByteState::kBad}});
  map.status = {2048, '/', 1};
  PageFacts facts;
  facts.map = &map;
  facts.range = {0, 4096};
  // A name holding HTML's special characters, which the page must show escaped and never raw.
  facts.source = "/dev/sdb <old> & \"worn\"";
  facts.destination = "disk.img";
  // Seconds since the epoch, which the page shows as UTC time.
  facts.saved_at = 1700000000;
  for (bool running : {true, false}) {
    facts.running = running;
    std::string page = MapPage(facts);
    // The refresh is asked for only while running, and the page must load nothing from elsewhere:
    // no links, scripts or CSS urls.
    EXPECT_EQ(page.find("http-equiv=\"refresh\"") != std::string::npos,
              running);
    EXPECT_EQ(page.find("http:"), std::string::npos);
    EXPECT_EQ(page.find("https:"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
    EXPECT_NE(page.find("/dev/sdb &lt;old&gt; &amp; &quot;worn&quot;"),
              std::string::npos);
    EXPECT_EQ(page.find("<old>"), std::string::npos);
    EXPECT_NE(page.find("2023-11-14 22:13:20 UTC"), std::string::npos);
    // The status phase '/' is named "scraping", as PhaseName gives it.
    EXPECT_NE(page.find("scraping"), std::string::npos);
    // The position's cell, the fifth of eight, is framed.
    EXPECT_NE(page.find("<rect class=\"pos\" x=\"41\" y=\"1\""),
              std::string::npos);
  }
}

TEST(MapPage, NamesPhasesAndTimes) {
  EXPECT_EQ(PhaseName('?'), "copying");
  EXPECT_EQ(PhaseName('*'), "trimming");
  EXPECT_EQ(PhaseName('/'), "scraping");
  EXPECT_EQ(PhaseName('-'), "retrying");
  EXPECT_EQ(PhaseName('+'), "finished");
  EXPECT_EQ(UtcTime(0), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(UtcTime(951825599), "2000-02-29 11:59:59 UTC");
  EXPECT_EQ(UtcTime(4102444800), "2100-01-01 00:00:00 UTC");
}

TEST(MapPage, TotalsAreTheReports) {
  struct TotalsCase {
    BlockMap map;
    ByteRange domain;
  };
  const TotalsCase kCases[] = {
      {MapOf(10000, {{100, 50, ByteState::kBad},
                     {2000, 3000, ByteState::kUntried},
                     {6000, 10, ByteState::kUntrimmed},
                     {7000, 10, ByteState::kUnscraped}}),
       {0, 10000}},
      // Bad and rescued bytes outside the domain are not this run's.
      {MapOf(10000, {{100, 50, ByteState::kBad},
                     {5000, 20, ByteState::kBad},
                     {8000, 1000, ByteState::kUntried}}),
       {4000, 9000}},
      {MapOf(10000, {}, ByteState::kUntried), {0, 10000}},
  };
  for (const TotalsCase& c : kCases) {
    RescueState state(c.map, c.domain, std::chrono::seconds(30), {});
    // The totals come from the map and the domain alone, yet they must agree with the state: bad
    // with its unreadable bytes, rescued plus bad with its settled bytes, and untried with the
    // pending bytes, or 0 when nothing is pending.
    PageTotals totals = TotalsOf(state.map(), c.domain);
    EXPECT_EQ(totals.bad, state.UnreadableBytes());
    EXPECT_EQ(totals.rescued + totals.bad, state.SettledBytes());
    auto pending = state.Pending();
    EXPECT_EQ(totals.untried, pending ? pending->bytes : 0);
  }
}

}  // namespace
}  // namespace ferrix
