// Checks the Windows command-line splitter on arbitrary lines: it must not
// crash, must give no more items than the separators allow, must drop every
// double quote, may give an empty item only as the last one, and must keep
// every other byte of the line in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/windows_command_line.h"

namespace {

bool IsSeparator(char c) {
  unsigned char code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto items = ferrix::SplitCommandLine(line);
  line = line.substr(0, line.find('\0'));

  // Items are kept apart by runs of separators, so there is at most one
  // more item than there are such runs.
  std::size_t runs = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (IsSeparator(line[i]) && (i == 0 || !IsSeparator(line[i - 1]))) ++runs;
  }
  Check(items.size() <= runs + 1);

  std::string kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Check(items[i].find('"') == std::string::npos);
    Check(items[i].find('\0') == std::string::npos);
    Check(!items[i].empty() || i + 1 == items.size());
    for (char c : items[i]) {
      if (!IsSeparator(c)) kept += c;
    }
  }
  // Apart from quotes and separators, nothing is lost, added or reordered.
  std::string expected;
  for (char c : line) {
    if (c != '"' && !IsSeparator(c)) expected += c;
  }
  Check(kept == expected);
  return 0;
}
