// Checks ParseNumber and ParseHexDigits against a second, deliberately
// different reading of the number rules: instead of accumulating with a
// running limit, it drops leading zeros and judges the range by the count of
// significant digits before it converts anything, and it multiplies by a
// size suffix in 128 bits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmdline/numbers.h"

namespace {

constexpr std::int64_t kNotANumber = -1;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
  return IsDecimalDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexValue(char c) {
  if (IsDecimalDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// Hexadecimal digits, empty allowed (0); more than sixteen significant
// digits do not fit in 64 bits, and sixteen only when the first is below 8.
std::int64_t ReferenceHex(std::string_view text) {
  for (char c : text) {
    if (!IsHexDigit(c)) return kNotANumber;
  }
  std::string_view significant = WithoutLeadingZeros(text);
  if (significant.size() > 16) return kNotANumber;
  if (significant.size() == 16 && HexValue(significant.front()) > 7) {
    return kNotANumber;
  }
  std::uint64_t value = 0;
  for (char c : significant) value = value * 16 + HexValue(c);
  return static_cast<std::int64_t>(value);
}

// The multiple of a size suffix at the end of `text`, found by comparing
// the whole tail with each suffix in turn; 1 and nothing taken off where
// none stands there.
unsigned __int128 ReferenceSuffix(std::string_view* text) {
  static constexpr std::string_view kSuffixes[] = {
      "KB", "MB", "GB", "TB", "PB", "EB", "K", "M", "G", "T", "P", "E"};
  std::string tail;
  for (char c : text->substr(text->size() < 2 ? 0 : text->size() - 2)) {
    tail += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  for (std::size_t i = 0; i < std::size(kSuffixes); ++i) {
    std::string_view suffix = kSuffixes[i];
    if (!std::string_view(tail).ends_with(suffix)) continue;
    text->remove_suffix(suffix.size());
    unsigned __int128 multiple = 1;
    for (std::size_t power = 0; power <= i % 6; ++power) {
      multiple *= i < 6 ? 1000 : 1024;
    }
    return multiple;
  }
  return 1;
}

// Leading blanks, then either [+-]digits and a size suffix, within
// +-9223372036854775807, or $ and at least one hexadecimal digit read as
// ReferenceHex reads them; nothing else, nothing behind.
std::int64_t ReferenceDecimal(std::string_view text) {
  std::size_t blanks = text.find_first_not_of(' ');
  if (blanks == std::string_view::npos) return kNotANumber;
  text.remove_prefix(blanks);
  if (text.front() == '$') {
    text.remove_prefix(1);
    return text.empty() ? kNotANumber : ReferenceHex(text);
  }
  bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  unsigned __int128 multiple = ReferenceSuffix(&text);
  if (text.empty()) return kNotANumber;
  for (char c : text) {
    if (!IsDecimalDigit(c)) return kNotANumber;
  }
  std::string_view significant = WithoutLeadingZeros(text);
  // Nineteen decimal digits always fit in 64 unsigned bits.
  if (significant.size() > 19) return kNotANumber;
  unsigned __int128 magnitude = 0;
  for (char c : significant) magnitude = magnitude * 10 + (c - '0');
  magnitude *= multiple;
  if (magnitude > INT64_MAX) return kNotANumber;
  auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

std::int64_t ReferenceNumber(std::string_view text) {
  if (text.empty()) return kNotANumber;
  if (text.starts_with("0X")) return ReferenceHex(text.substr(2, 99));
  if (text.starts_with("$")) return ReferenceHex(text.substr(1, 99));
  return ReferenceDecimal(text);
}

void Expect(const char* what, const std::string& text, std::int64_t got,
            std::int64_t want) {
  if (got == want) return;
  std::fprintf(stderr, "%s(\"%s\") gave %lld, expected %lld\n", what,
               text.c_str(), static_cast<long long>(got),
               static_cast<long long>(want));
  std::abort();
}

// Every value written in each of the program's forms reads back as itself,
// except those that the program cannot take: the lowest value in decimal,
// and any negative one in hexadecimal, whose digits read as a number beyond
// the largest.
void CheckRoundTrip(std::int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  std::int64_t decimal = value == INT64_MIN ? kNotANumber : value;
  Expect("ParseNumber", text, ferrix::ParseNumber(text), decimal);
  Expect("ParseNumber", std::string("  ") + text,
         ferrix::ParseNumber(std::string("  ") + text), decimal);
  std::snprintf(text, sizeof text, "%llX",
                static_cast<unsigned long long>(value));
  std::int64_t hex = value < 0 ? kNotANumber : value;
  Expect("ParseNumber", std::string("$000") + text,
         ferrix::ParseNumber(std::string("$000") + text), hex);
  Expect("ParseNumber", std::string("0X") + text,
         ferrix::ParseNumber(std::string("0X") + text), hex);
  Expect("ParseNumber", std::string(" $") + text,
         ferrix::ParseNumber(std::string(" $") + text), hex);
  // A suffix multiplies what fits and refuses what does not; hexadecimal
  // takes none, K and M being no digit of it.
  std::int64_t kilo = value > INT64_MAX / 1024 || value < -(INT64_MAX / 1024)
                          ? kNotANumber
                          : value * 1024;
  std::snprintf(text, sizeof text, "%lldk", static_cast<long long>(value));
  Expect("ParseNumber", text, ferrix::ParseNumber(text), kilo);
  std::snprintf(text, sizeof text, "$%llXM",
                static_cast<unsigned long long>(value));
  Expect("ParseNumber", text, ferrix::ParseNumber(text), kNotANumber);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Expect("ParseNumber", text, ferrix::ParseNumber(text), ReferenceNumber(text));
  Expect("ParseHexDigits", text, ferrix::ParseHexDigits(text),
         ReferenceHex(text));
  if (size >= 8) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | data[i];
    CheckRoundTrip(static_cast<std::int64_t>(bits));
    // Values of 32 bits and below, where most numbers typed lie.
    CheckRoundTrip(static_cast<std::int64_t>(bits) >> 32);
  }
  return 0;
}
