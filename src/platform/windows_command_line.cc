#include "platform/windows_command_line.h"

#include <type_traits>

namespace ferrix {
namespace {

template <typename Char>
bool IsSeparator(Char c) {
  auto code = static_cast<std::make_unsigned_t<Char>>(c);
  return code >= 1 && code <= 32;
}

template <typename Char>
bool IsQuoteAt(std::basic_string_view<Char> line, std::size_t at) {
  return at < line.size() && line[at] == Char('"');
}

// Moves `at` past separators and pairs of double quotes that stand where an
// item would begin.
template <typename Char>
void SkipToItem(std::basic_string_view<Char> line, std::size_t& at) {
  for (;;) {
    while (at < line.size() && IsSeparator(line[at])) ++at;
    if (!IsQuoteAt(line, at) || !IsQuoteAt(line, at + 1)) return;
    at += 2;
  }
}

}  // namespace

template <typename Char>
std::vector<std::basic_string<Char>> SplitCommandLine(
    std::basic_string_view<Char> line) {
  line = line.substr(0, line.find(Char('\0')));
  std::vector<std::basic_string<Char>> items;
  std::size_t at = 0;
  for (;;) {
    SkipToItem(line, at);
    if (at == line.size()) return items;
    std::basic_string<Char> item;
    while (at < line.size() && !IsSeparator(line[at])) {
      if (!IsQuoteAt(line, at)) {
        item += line[at++];
        continue;
      }
      std::size_t close = line.find(Char('"'), at + 1);
      if (close == line.npos) close = line.size();
      item.append(line.substr(at + 1, close - at - 1));
      at = close == line.size() ? close : close + 1;
    }
    items.push_back(item);
  }
}

// Windows splits the wide command line; the byte form is the same splitter
// on the other character type, which the tests and the fuzzer drive too.
template std::vector<std::string> SplitCommandLine(std::string_view line);
template std::vector<std::wstring> SplitCommandLine(std::wstring_view line);

}  // namespace ferrix
