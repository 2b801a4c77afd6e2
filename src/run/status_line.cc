#include "run/status_line.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "text/printable.h"

namespace ferrix {
namespace {

// The width assumed for a terminal that does not tell its own.
constexpr std::size_t kUsualColumns = 80;

// A status stands on the terminal without its line end, this wide.
bool standing = false;
std::size_t standing_width = 0;

}  // namespace

bool StatusOnTerminal() {
  static const bool terminal = StandardErrorIsTerminal();
  return terminal;
}

std::size_t StatusWidth() {
  if (!StatusOnTerminal()) return 0;
  int columns = StandardErrorColumns();
  // A character in the last column would leave the cursor waiting to wrap,
  // and some terminals wrap at once.
  return (columns > 1 ? static_cast<std::size_t>(columns) : kUsualColumns) - 1;
}

void ShowStatus(std::string_view text) {
  std::string line;
  if (StatusOnTerminal()) {
    line.append("\r").append(text);
    // Blanks cover what a longer status before left standing, as far as the
    // terminal is wide now.
    std::size_t cover = std::min(standing_width, StatusWidth());
    if (text.size() < cover) line.append(cover - text.size(), ' ');
    standing = true;
    standing_width = text.size();
  } else {
    line.append(text).append("\r\n");
  }
  WriteStandardError(line.data(), line.size());
}

void EndStatus() {
  if (!standing) return;
  standing = false;
  standing_width = 0;
  WriteStandardError("\r\n", 2);
}

void WriteNote(std::string_view text) {
  EndStatus();
  std::string line = "ferrix: " + Printable(text, ConsoleHighBytes()) + "\r\n";
  WriteStandardError(line.data(), line.size());
}

}  // namespace ferrix
