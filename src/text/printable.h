// Text as a console line may show it.
#pragma once

#include <string>
#include <string_view>

namespace ferrix {

// The text with every control byte, below 0x20 and 0x7F, shown as '?', so
// that a name or value can neither steer the terminal nor split its line.
// Bytes from 0x80 up pass unchanged: they are letters of the system's
// character set.
inline std::string Printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace ferrix
