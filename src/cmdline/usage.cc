#include "cmdline/usage.h"

#include <string_view>

#include "platform/platform.h"
#include "run/console.h"
#include "usage_screen.h"

namespace ferrix {
namespace {

constexpr std::string_view kProgramMark = "@program@";

// Prints one line of the screen, the program's file name in place of its
// mark: one line, one test of the console.
void PrintScreenLine(std::string_view line) {
  std::size_t mark = line.find(kProgramMark);
  if (mark == std::string_view::npos) {
    PrintLine(line);
  } else {
    PrintLine(line.substr(0, mark), ProgramFileName(),
              line.substr(mark + kProgramMark.size()));
  }
}

}  // namespace

void ShowBanner() {
  PrintScreenLine(kUsageScreen.substr(0, kUsageScreen.find('\n')));
}

void ShowUsage() {
  std::string_view rest = kUsageScreen;
  for (;;) {
    std::size_t end = rest.find('\n');
    PrintScreenLine(rest.substr(0, end));
    if (end == std::string_view::npos) return;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace ferrix
