/*
 * Builds the -mapview HTML page as one string from a PageFacts. MapPage sizes a grid with GridOf
 * and fills it with MapCells. It then writes a head with the inline CSS from Style, a paragraph of
 * facts, the totals from TotalsOf, an SVG drawn by GridPaths with a frame on the current position,
 * and a table of bytes per state. The kLooks table ties each state to the CSS class, legend word
 * and colour that the style sheet, the SVG paths and the table all use. Every text taken from the
 * facts passes through Escaped before it enters the page.
 */
#include "mapview/map_page.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string_view>
#include <vector>

#include "mapview/map_cells.h"

namespace ferrix {
namespace {

// A cell's side in the SVG's units, which are CSS pixels at full width.
constexpr std::int64_t kCellSide = 10;

// Cells are whole sectors of the smallest size, so that a bad sector lies
// in one cell.
constexpr std::int64_t kCellUnit = 512;

// One row of the legend: the state, the CSS class its cells and swatch share, the word shown, and
// the colour used for fill and background.
struct StateLook {
  ByteState state;
  const char* css_class;
  const char* name;
  const char* colour;
};

// In the order of the legend: the good news first.
constexpr StateLook kLooks[] = {
    {ByteState::kDone, "d", "rescued", "#2e9e44"},
    {ByteState::kUntried, "u", "not tried", "#c9d3df"},
    {ByteState::kUntrimmed, "t", "not trimmed", "#f2c12e"},
    {ByteState::kUnscraped, "s", "not scraped", "#3a6fd8"},
    {ByteState::kBad, "b", "bad", "#d7263d"},
};

// Makes text fit for HTML content and for quoted attributes by replacing the five characters that
// have markup meaning with entities. Every other byte passes through unchanged.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Gives bytes as a percentage of `of` with two decimals, so 1 of 3 gives "33.33%". An empty range
// gives 0.00% and nothing is divided by zero.
std::string Share(std::int64_t bytes, std::int64_t of) {
  char text[32];
  std::snprintf(
      text, sizeof text, "%.2f%%",
      of > 0 ? 100.0 * static_cast<double>(bytes) / static_cast<double>(of)
             : 0.0);
  return text;
}

// An empty name reads "not told", so no field of the page is blank.
std::string Named(const std::string& name) {
  return name.empty() ? "not told" : Escaped(name);
}

// The cells as one SVG path per state, each row's run of cells of one state
// a rectangle, so that the page grows with the cells and not the blocks.
std::string GridPaths(const std::vector<ByteState>& cells) {
  // Keeps one path string per kLooks entry, so each state needs one element with one fill class
  // rather than one element per cell.
  std::string paths[std::size(kLooks)];
  // Finds the state's position in kLooks, relying on every state in the cells having an entry
  // there.
  auto index = [](ByteState state) {
    std::size_t i = 0;
    while (kLooks[i].state != state) ++i;
    return i;
  };
  std::int64_t count = static_cast<std::int64_t>(cells.size());
  for (std::int64_t at = 0; at < count;) {
    ByteState state = cells[static_cast<std::size_t>(at)];
    std::int64_t run_end = at + 1;
    // A run stops at a change of state or at the end of a row, because a rectangle cannot wrap.
    // Cells 98 to 103 of one state give a rectangle 2 cells wide in row 0 and one 4 cells wide in
    // row 1.
    while (run_end < count && run_end % kPageColumns != 0 &&
           cells[static_cast<std::size_t>(run_end)] == state) {
      ++run_end;
    }
    std::int64_t width = (run_end - at) * kCellSide;
    std::string& path = paths[index(state)];
    // Each rectangle moves to the run's top-left corner, goes right by the width, down by one
    // cell, back left, and closes. Cell 205 starts at x 50, y 20.
    path.append("M")
        .append(std::to_string(at % kPageColumns * kCellSide))
        .append(" ")
        .append(std::to_string(at / kPageColumns * kCellSide))
        .append("h")
        .append(std::to_string(width))
        .append("v")
        .append(std::to_string(kCellSide))
        .append("h-")
        .append(std::to_string(width))
        .append("z");
    at = run_end;
  }
  std::string svg;
  for (std::size_t i = 0; i < std::size(kLooks); ++i) {
    // States that no cell shows get no path element at all.
    if (paths[i].empty()) continue;
    svg += "<path class=\"" + std::string(kLooks[i].css_class) + "\" d=\"" +
           paths[i] + "\"/>\n";
  }
  return svg;
}

// Writes the shared rules first, then one rule per state. Each state rule sets fill for the SVG
// paths and background for the legend swatches in the table.
std::string Style() {
  std::string css =
      "body{font:15px/1.45 sans-serif;margin:16px;color:#222;"
      "background:#fff}\n"
      "h1{font-size:19px;margin:0 0 6px}\n"
      "p{margin:4px 0}\n"
      "svg{display:block;max-width:100%;height:auto;margin:10px 0}\n"
      "table{border-collapse:collapse;margin:6px 0}\n"
      "td,th{padding:2px 14px 2px 0;text-align:left}\n"
      ".n{text-align:right}\n"
      ".k{display:inline-block;width:13px;height:13px;"
      "vertical-align:-2px;margin-right:6px}\n"
      ".pos{fill:none;stroke:#000;stroke-width:2}\n";
  for (const StateLook& look : kLooks) {
    css.append(".")
        .append(look.css_class)
        .append("{fill:")
        .append(look.colour)
        .append(";background:")
        .append(look.colour)
        .append("}\n");
  }
  return css;
}

}  // namespace

// Untried is what is left of the range once rescued and bad bytes are taken out, so untrimmed and
// unscraped bytes count with it. A range whose end lies before its first byte counts as 0 bytes.
PageTotals TotalsOf(const BlockMap& map, ByteRange range) {
  PageTotals totals;
  totals.rescued = map.BytesWithin(ByteState::kDone, range.first, range.end);
  totals.bad = map.BytesWithin(ByteState::kBad, range.first, range.end);
  totals.untried = std::max<std::int64_t>(range.end - range.first, 0) -
                   totals.rescued - totals.bad;
  return totals;
}

// Any character not listed gives "unknown" rather than failing.
std::string PhaseName(char phase) {
  switch (phase) {
    case '?':
      return "copying";
    case '*':
      return "trimming";
    case '/':
      return "scraping";
    case '-':
      return "retrying";
    case 'F':
      return "filling";
    case 'G':
      return "generating";
    case '+':
      return "finished";
  }
  return "unknown";
}

// Splits the seconds into a day and the time within it. floor rounds toward the earlier day, so a
// time before 1970 still gives a time of day between 00:00:00 and 23:59:59.
std::string UtcTime(std::int64_t seconds) {
  using namespace std::chrono;
  sys_seconds at{std::chrono::seconds(seconds)};
  sys_days day = floor<days>(at);
  year_month_day date(day);
  hh_mm_ss<std::chrono::seconds> time(at - day);
  char text[64];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC",
      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
      static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
      static_cast<int>(time.minutes().count()),
      static_cast<int>(time.seconds().count()));
  return text;
}

std::string MapPage(const PageFacts& facts) {
  const BlockMap& map = *facts.map;
  ByteRange range = facts.range;
  std::int64_t length = std::max<std::int64_t>(range.end - range.first, 0);
  // Allows at most kPageCells cells, each a multiple of 512 bytes. A 1000000000-byte range gives
  // cells of 250368 bytes and 3995 cells.
  CellGrid grid = GridOf(range, kPageCells, kCellUnit);
  std::vector<ByteState> cells = MapCells(map, range, grid);
  // The grid is one full row wide unless there are fewer cells than that. Rows round up, so 3995
  // cells take 40 rows.
  std::int64_t columns = std::min(grid.count, kPageColumns);
  std::int64_t rows = (grid.count + kPageColumns - 1) / kPageColumns;

  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Only a running rescue gets the refresh tag, so the page of a finished map stays still.
  if (facts.running) {
    page += "<meta http-equiv=\"refresh\" content=\"" +
            std::to_string(kPageReloadSeconds) + "\">\n";
  }
  std::string title = "Rescue map";
  // The title is escaped once here and used for both the title element and the heading.
  if (!facts.source.empty()) title += " of " + Escaped(facts.source);
  page += "<title>" + title + "</title>\n<style>\n" + Style() +
          "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
  if (!facts.note.empty()) page += "<p>" + Escaped(facts.note) + "</p>\n";
  page += "<p>Source: " + Named(facts.source) +
          "<br>Destination: " + Named(facts.destination) + "<br>Last saved: " +
          (facts.saved_at >= 0 ? UtcTime(facts.saved_at) : "not known") +
          "<br>Phase: " + PhaseName(map.status.phase) + ", pass " +
          std::to_string(map.status.pass) + ", at byte " +
          std::to_string(map.status.position) + "<br>" +
          (facts.running ? "Running: this page reloads every " +
                               std::to_string(kPageReloadSeconds) + " seconds"
                         : std::string("Not running")) +
          "</p>\n";

  PageTotals totals = TotalsOf(map, range);
  page += "<p>Rescued " + std::to_string(totals.rescued) + " bytes (" +
          Share(totals.rescued, length) + "), bad " +
          std::to_string(totals.bad) + " bytes (" + Share(totals.bad, length) +
          "), not yet tried " + std::to_string(totals.untried) + " bytes (" +
          Share(totals.untried, length) + ") of " + std::to_string(length) +
          " bytes from byte " + std::to_string(range.first) + "</p>\n";

  // An empty range has no cells, so the SVG and its caption are left out.
  if (grid.count > 0) {
    std::string width = std::to_string(columns * kCellSide);
    std::string height = std::to_string(rows * kCellSide);
    page += "<svg width=\"" + width + "\" height=\"" + height +
            "\" viewBox=\"0 0 " + width + " " + height +
            "\" role=\"img\" aria-label=\"the map\">\n";
    page += GridPaths(cells);
    std::int64_t position = map.status.position;
    // The frame is drawn only when the position lies inside the drawn range. It sits one unit
    // inside the cell with a side of 8, so its stroke of width 2 stays within the cell.
    if (position >= range.first && position < range.end) {
      // Finds the cell holding the position: with 2560-byte cells, a position 5000 bytes past
      // range.first falls in cell 1.
      std::int64_t cell = (position - range.first) / grid.cell_bytes;
      page += "<rect class=\"pos\" x=\"" +
              std::to_string(cell % kPageColumns * kCellSide + 1) + "\" y=\"" +
              std::to_string(cell / kPageColumns * kCellSide + 1) +
              "\" width=\"" + std::to_string(kCellSide - 2) + "\" height=\"" +
              std::to_string(kCellSide - 2) + "\"/>\n";
    }
    page += "</svg>\n";
    page += "<p>Each cell holds " + std::to_string(grid.cell_bytes) +
            " bytes, " + std::to_string(kPageColumns) +
            " to a row, and shows the worst state inside it; the framed cell "
            "holds the current position.</p>\n";
  }

  page +=
      "<table>\n<tr><th>State</th><th class=\"n\">Bytes</th>"
      "<th class=\"n\">Share</th></tr>\n";
  // Each state's bytes come from the map rather than from the cells, so the table gives exact
  // counts while the grid shows only worst states.
  for (const StateLook& look : kLooks) {
    std::int64_t bytes = map.BytesWithin(look.state, range.first, range.end);
    page += "<tr><td><span class=\"k " + std::string(look.css_class) +
            "\"></span>" + look.name + "</td><td class=\"n\">" +
            std::to_string(bytes) + "</td><td class=\"n\">" +
            Share(bytes, length) + "</td></tr>\n";
  }
  page += "</table>\n</body>\n</html>\n";
  return page;
}

}  // namespace ferrix
