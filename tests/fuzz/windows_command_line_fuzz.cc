// Checks the Windows command-line splitter on arbitrary lines, of bytes and
// of wide characters made from pairs of bytes: it must not crash, must give
// no more items than the separators allow, must drop every double quote, may
// give an empty item only as the last one, and must keep every other
// character of the line in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/windows_command_line.h"

namespace {

template <typename Char>
bool IsSeparator(Char c) {
  auto code = static_cast<std::make_unsigned_t<Char>>(c);
  return code >= 1 && code <= 32;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

template <typename Char>
void CheckSplit(std::basic_string_view<Char> line) {
  auto items = ferrix::SplitCommandLine(line);
  line = line.substr(0, line.find(Char('\0')));

  // Items are kept apart by runs of separators, so there is at most one
  // more item than there are such runs.
  std::size_t runs = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (IsSeparator(line[i]) && (i == 0 || !IsSeparator(line[i - 1]))) ++runs;
  }
  Check(items.size() <= runs + 1);

  std::basic_string<Char> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Check(items[i].find(Char('"')) == items[i].npos);
    Check(items[i].find(Char('\0')) == items[i].npos);
    Check(!items[i].empty() || i + 1 == items.size());
    for (Char c : items[i]) {
      if (!IsSeparator(c)) kept += c;
    }
  }
  // Apart from quotes and separators, nothing is lost, added or reordered.
  std::basic_string<Char> expected;
  for (Char c : line) {
    if (c != Char('"') && !IsSeparator(c)) expected += c;
  }
  Check(kept == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  CheckSplit(std::string_view(reinterpret_cast<const char*>(data), size));
  // The same bytes as 16-bit characters, the form of a Windows command line:
  // high bytes other than 0 must never make a quote or a separator.
  std::wstring wide;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    wide += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
  }
  CheckSplit(std::wstring_view(wide));
  return 0;
}
