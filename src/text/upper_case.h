// Upper-casing as the program knows it: only the letters a to z change.
#pragma once

#include <string>

namespace ferrix {

// Tells whether a byte begins a double-byte character of the system's
// character set. Only the platform layer knows; this file depends on nothing
// of ours, so each caller hands the platform's test over.
using LeadByteTest = bool (*)(unsigned char byte);

// Upper-cases the letters a to z of `text`. The byte after a lead byte is
// left alone: in a double-byte character set it can lie in a to z without
// being a letter, and changing it would name another character.
inline std::string UpperCase(std::string text, LeadByteTest is_lead_byte) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_lead_byte(static_cast<unsigned char>(text[i]))) {
      ++i;
    } else if (text[i] >= 'a' && text[i] <= 'z') {
      text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
  }
  return text;
}

}  // namespace ferrix
