// Drives the rescue map's reader with any text: it must never fail on its
// own, and a map it reads must be whole (its blocks follow one another over
// the source) and read back the same once written. The heading reader must
// give back what its writer wrote for what it found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "rescue/block_map.h"
#include "rescue/map_heading.h"
#include "rescue/map_text.h"

namespace {

// The end of the last block, as the last line of two numbers gives it: the
// size of the source for which the text is a whole map, if any.
std::int64_t SizeOfLastBlock(std::string_view text) {
  std::int64_t size = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    at = end + 1;
    char* rest = nullptr;
    long long first = std::strtoll(line.c_str(), &rest, 0);
    long long length = std::strtoll(rest, &rest, 0);
    if (first >= 0 && length > 0 && first <= INT64_MAX - length) {
      size = first + length;
    }
  }
  return size;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::int64_t source_size : {SizeOfLastBlock(text), std::int64_t{0}}) {
    ferrix::BlockMap map(source_size);
    if (ferrix::ParseMap(text, source_size, &map) != ferrix::MapRead::kRead) {
      continue;
    }
    std::int64_t next = 0;
    for (const ferrix::MapBlock& block : map.blocks()) {
      Check(block.first == next && block.size > 0);
      next += block.size;
    }
    Check(next == source_size && map.size() == source_size);
    std::string written = ferrix::FormatMap(map, "heading");
    ferrix::BlockMap again(source_size);
    Check(ferrix::ParseMap(written, source_size, &again) ==
          ferrix::MapRead::kRead);
    Check(ferrix::FormatMap(again, "heading") == written);
  }
  if (std::optional<ferrix::MapHeading> heading = ferrix::ParseHeading(text)) {
    // The heading's lines, each with "# ", as FormatMap writes them.
    std::string lines;
    std::string formatted = ferrix::FormatHeading(*heading);
    std::size_t at = 0;
    while (at <= formatted.size()) {
      std::size_t end = formatted.find('\n', at);
      if (end == std::string::npos) end = formatted.size();
      lines += "# " + std::string(formatted.substr(at, end - at)) + "\n";
      at = end + 1;
    }
    std::optional<ferrix::MapHeading> again = ferrix::ParseHeading(lines);
    Check(again && again->destination == heading->destination &&
          again->dest_byte == heading->dest_byte &&
          again->source_byte == heading->source_byte &&
          again->dest_file == heading->dest_file &&
          again->machine == heading->machine);
  }
  return 0;
}
