// Upper-casing as the program knows it: only the letters a to z change.
#pragma once

#include <string>

namespace ferrix {

// Upper-cases the letters a to z of `text`. The program's text is UTF-8 on
// every system (Windows' wide names included), whose characters beyond
// ASCII hold no byte below 0x80, so no byte of them changes.
inline std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace ferrix
