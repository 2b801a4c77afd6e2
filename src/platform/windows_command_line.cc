#include "platform/windows_command_line.h"

namespace ferrix {
namespace {

bool IsSeparator(char c) {
  unsigned char code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

// Moves `at` past separators and pairs of double quotes that stand where an
// item would begin.
void SkipToItem(std::string_view line, std::size_t& at) {
  for (;;) {
    while (at < line.size() && IsSeparator(line[at])) ++at;
    if (line.substr(at, 2) != "\"\"") return;
    at += 2;
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  std::vector<std::string> items;
  std::size_t at = 0;
  for (;;) {
    SkipToItem(line, at);
    if (at == line.size()) return items;
    std::string item;
    while (at < line.size() && !IsSeparator(line[at])) {
      if (line[at] != '"') {
        item += line[at++];
        continue;
      }
      std::size_t close = line.find('"', at + 1);
      if (close == std::string_view::npos) close = line.size();
      item.append(line.substr(at + 1, close - at - 1));
      at = close == line.size() ? close : close + 1;
    }
    items.push_back(item);
  }
}

}  // namespace ferrix
