/*
 * Converts between UTF-16 units and bytes in the WTF-8 form. A valid surrogate pair becomes one
 * four-byte character and a lone half gets its own three-byte form. Decoding turns such halves
 * back into single units, so the round trip keeps them. Each direction has an Into form that
 * writes to the caller's buffer, and an allocating form wraps it.
 */
#include "platform/windows_wide_text.h"

namespace ferrix {
namespace {

bool IsHighHalf(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowHalf(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The bytes of one code point, a lone half of a pair included. Returns
// their number.
std::size_t Encode(char32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | code >> 6);
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | code >> 12);
    out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | code >> 18);
  out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// The code point at the start of `text` and its length in bytes; length 0
// when no character of the form begins there. Overlong forms and values
// past U+10FFFF are none, halves of pairs are.
struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;
};

Decoded Decode(std::string_view text) {
  auto at = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  unsigned lead = at(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0) return {};
  // The mask keeps the lead's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives
  // U+00E9.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return {};
    code = code << 6 | (at(i) & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF) return {};
  return {code, length};
}

}  // namespace

std::size_t NarrowFromWideInto(std::u16string_view wide, char* out,
                               std::size_t size) {
  std::size_t made = 0;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t code = wide[i];
    // Only a high half directly followed by a low one joins: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600; a lone half is encoded by itself.
    if (IsHighHalf(wide[i]) && i + 1 < wide.size() && IsLowHalf(wide[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[++i] - 0xDC00);
    }
    char bytes[4];
    std::size_t length = Encode(code, bytes);
    // A null `out` only counts the bytes, which NarrowFromWide uses to size its string before the
    // second pass.
    if (out != nullptr) {
      if (made + length > size) return 0;
      for (std::size_t b = 0; b < length; ++b) out[made + b] = bytes[b];
    }
    made += length;
  }
  return made;
}

std::string NarrowFromWide(std::u16string_view wide) {
  std::string narrow(NarrowFromWideInto(wide, nullptr, 0), '\0');
  NarrowFromWideInto(wide, narrow.data(), narrow.size());
  return narrow;
}

std::size_t WideFromNarrowInto(std::string_view narrow, char16_t* out) {
  std::size_t made = 0;
  for (std::size_t i = 0; i < narrow.size();) {
    Decoded one = Decode(narrow.substr(i));
    if (one.length == 0) {
      out[made++] = u'?';
      ++i;
      continue;
    }
    i += one.length;
    // Decoded halves lie below 0x10000 and go back as single units; larger codes split, 0x1F600
    // into D83D and DE00.
    if (one.code < 0x10000) {
      out[made++] = static_cast<char16_t>(one.code);
    } else {
      out[made++] =
          static_cast<char16_t>(0xD800 + ((one.code - 0x10000) >> 10));
      out[made++] = static_cast<char16_t>(0xDC00 + (one.code & 0x3FF));
    }
  }
  return made;
}

std::u16string WideFromNarrow(std::string_view narrow) {
  // Each character takes fewer units than bytes, a '?' as many.
  std::u16string wide(narrow.size(), u'\0');
  wide.resize(WideFromNarrowInto(narrow, wide.data()));
  return wide;
}

std::size_t WholeCharacters(std::string_view narrow) {
  std::size_t start = narrow.size();
  // Steps back over at most three trailing continuation bytes to the byte that may lead them.
  while (start > 0 && narrow.size() - start < 3 &&
         (static_cast<unsigned char>(narrow[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start == 0) return narrow.size();
  unsigned char lead = static_cast<unsigned char>(narrow[start - 1]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // A lead whose form runs past the end is cut off: for "ab" E2 82, start is 3 and 2 + 3 > 4, so 2
  // is returned; ASCII or a stray continuation keeps the whole length.
  return lead >= 0xC0 && start - 1 + length > narrow.size() ? start - 1
                                                            : narrow.size();
}

}  // namespace ferrix
