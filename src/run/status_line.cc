#include "run/status_line.h"

#include <string>

#include "platform/platform.h"

namespace ferrix {
namespace {

// A status stands on the terminal without its line end, this wide.
bool standing = false;
std::size_t standing_width = 0;

}  // namespace

bool StatusRedrawn() {
  static const bool terminal = StandardErrorIsTerminal();
  return terminal;
}

void ShowStatus(std::string_view text) {
  std::string line;
  if (StatusRedrawn()) {
    line.append("\r").append(text);
    // Blanks cover what a longer status before left standing.
    if (text.size() < standing_width) {
      line.append(standing_width - text.size(), ' ');
    }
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

}  // namespace ferrix
