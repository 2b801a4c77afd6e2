#include "text/printable.h"

#include <cstddef>

namespace ferrix {
namespace {

// The length of the valid UTF-8 character at the start of `text`, which
// begins with a byte from 0x80 up; 0 when there is none.
std::size_t Utf8Length(std::string_view text) {
  auto at = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  unsigned char lead = at(0);
  std::size_t length = 0;
  // The second byte's range excludes overlong forms, surrogates and values
  // past U+10FFFF; the later ones are plain continuation bytes.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string Printable(std::string_view text, HighBytes high_bytes) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '?';
      ++i;
    } else if (byte < 0x80 || high_bytes == HighBytes::kConvertedByBackend) {
      shown += text[i];
      ++i;
    } else if (std::size_t length = Utf8Length(text.substr(i))) {
      bool c1 = byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
      shown += c1 ? std::string_view("?") : text.substr(i, length);
      i += length;
    } else {
      shown += byte <= 0x9F ? '?' : text[i];
      ++i;
    }
  }
  return shown;
}

}  // namespace ferrix
