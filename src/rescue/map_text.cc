#include "rescue/map_text.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace ferrix {
namespace {

std::string Hex(std::int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08" PRIX64,
                static_cast<std::uint64_t>(value));
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of a line, without its comment: '#' at the start of the line
// or after a blank begins one.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size() || line[at] == '#') break;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// A non-negative C++ integer constant: decimal, 0x hexadecimal, 0 octal.
bool ParseInteger(std::string_view word, int base, std::int64_t* value) {
  if (base == 0) {
    if (word.size() > 2 && word[0] == '0' &&
        (word[1] == 'x' || word[1] == 'X')) {
      return ParseInteger(word.substr(2), 16, value);
    }
    return ParseInteger(word, word.size() > 1 && word[0] == '0' ? 8 : 10,
                        value);
  }
  if (word.empty()) return false;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t result = 0;
  for (char c : word) {
    int digit = DigitValue(c);
    if (digit >= base || result > (kMax - digit) / base) return false;
    result = result * base + digit;
  }
  *value = result;
  return true;
}

bool ParseState(std::string_view word, ByteState* state) {
  return word.size() == 1 && ByteStateOf(word[0], state);
}

}  // namespace

std::string FormatMap(const BlockMap& map, std::string_view heading) {
  std::string text;
  std::size_t at = 0;
  while (at < heading.size()) {
    std::size_t end = heading.find('\n', at);
    if (end == std::string_view::npos) end = heading.size();
    text.append("# ").append(heading.substr(at, end - at)).append("\n");
    at = end + 1;
  }
  // Of a source whose size is unknown, only what was tried is told; the
  // untried rest reaches to no known end.
  std::int64_t extent = map.Extent();
  text += "# current_pos  current_status  current_pass\n";
  text += Hex(std::min(map.status.position, extent)) + "     " +
          map.status.phase + "               " +
          std::to_string(map.status.pass) + "\n";
  text += "#      pos        size  status\n";
  for (const MapBlock& block : map.blocks()) {
    if (block.first >= extent) break;
    text += Hex(block.first) + "  " + Hex(block.size) + "  " +
            static_cast<char>(block.state) + "\n";
  }
  return text;
}

namespace {

// ParseMap, which also tells where the blocks end: 0 when there are none.
MapRead ParseBlocks(std::string_view text, std::int64_t size, BlockMap* map,
                    std::int64_t* blocks_end) {
  BlockMap result(size);
  bool have_status = false;
  // The blocks may begin past 0, in a map of a part of the source; what
  // lies before them is untried.
  std::optional<std::int64_t> next;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string_view> words = Words(text.substr(at, end - at));
    at = end + 1;
    if (words.empty()) continue;
    if (!have_status) {
      // The phase may also be one of the other tools' own modes. Their
      // older versions wrote no pass: that is the first.
      std::int64_t pass = 1;
      if ((words.size() != 2 && words.size() != 3) ||
          !ParseInteger(words[0], 0, &result.status.position) ||
          words[1].size() != 1 ||
          std::string_view("?*/-FG+").find(words[1][0]) ==
              std::string_view::npos ||
          (words.size() == 3 && !ParseInteger(words[2], 10, &pass)) ||
          pass < 1 || pass > std::numeric_limits<int>::max()) {
        return MapRead::kMalformed;
      }
      result.status.phase = words[1][0];
      result.status.pass = static_cast<int>(pass);
      have_status = true;
      continue;
    }
    std::int64_t first = 0, length = 0;
    ByteState state;
    if (words.size() != 3 || !ParseInteger(words[0], 0, &first) ||
        !ParseInteger(words[1], 0, &length) || !ParseState(words[2], &state) ||
        first != next.value_or(first) ||
        length > std::numeric_limits<std::int64_t>::max() - first) {
      return MapRead::kMalformed;
    }
    // A block of no bytes, which the format allows, holds nothing.
    next = first + length;
    if (length == 0) continue;
    // Blocks beyond the source's end are for a larger source; they are
    // only noted here so that the size can be compared at the end.
    result.Mark(first, length, state);
  }
  if (!have_status) return MapRead::kEmpty;
  // Where the source's size is unknown, the map tells as much of it as
  // was tried, and the rest is untried.
  if (size >= 0 && next.value_or(0) != size) return MapRead::kWrongSize;
  *map = result;
  *blocks_end = next.value_or(0);
  return MapRead::kRead;
}

}  // namespace

MapRead ParseMap(std::string_view text, std::int64_t size, BlockMap* map) {
  std::int64_t blocks_end;
  return ParseBlocks(text, size, map, &blocks_end);
}

MapRead ParseMapAlone(std::string_view text, BlockMap* map) {
  BlockMap result(-1);
  std::int64_t blocks_end = 0;
  MapRead read = ParseBlocks(text, -1, &result, &blocks_end);
  if (read != MapRead::kRead) {
    *map = BlockMap(0);
    return read;
  }
  result.EndAt(blocks_end);
  *map = result;
  return read;
}

}  // namespace ferrix
