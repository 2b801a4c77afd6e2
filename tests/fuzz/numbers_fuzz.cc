// Checks ParseNumber and ParseHexDigits against a second, deliberately
// different reading of the number rules: instead of accumulating with a
// running limit, it drops leading zeros and judges the range by the count of
// significant digits before it converts anything.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmdline/numbers.h"

namespace {

constexpr std::int32_t kNotANumber = -1;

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

// Hexadecimal digits, empty allowed (0); more than eight significant digits
// do not fit in 32 bits.
std::int32_t ReferenceHex(std::string_view text) {
  for (char c : text) {
    if (!IsHexDigit(c)) return kNotANumber;
  }
  std::string_view significant = WithoutLeadingZeros(text);
  if (significant.size() > 8) return kNotANumber;
  std::uint32_t value = 0;
  for (char c : significant) value = value * 16 + HexValue(c);
  return static_cast<std::int32_t>(value);
}

// Leading blanks, then either [+-]digits within +-2147483647 or $ and at
// least one hexadecimal digit within FFFFFFFF; nothing else, nothing behind.
std::int32_t ReferenceDecimal(std::string_view text) {
  std::size_t blanks = text.find_first_not_of(' ');
  if (blanks == std::string_view::npos) return kNotANumber;
  text.remove_prefix(blanks);
  if (text.front() == '$') {
    text.remove_prefix(1);
    return text.empty() ? kNotANumber : ReferenceHex(text);
  }
  bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return kNotANumber;
  for (char c : text) {
    if (!IsDecimalDigit(c)) return kNotANumber;
  }
  std::string_view significant = WithoutLeadingZeros(text);
  if (significant.size() > 10) return kNotANumber;
  std::int64_t magnitude = 0;
  for (char c : significant) magnitude = magnitude * 10 + (c - '0');
  if (magnitude > 2147483647) return kNotANumber;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t ReferenceNumber(std::string_view text) {
  if (text.empty()) return kNotANumber;
  if (text.starts_with("0X")) return ReferenceHex(text.substr(2, 99));
  if (text.starts_with("$")) return ReferenceHex(text.substr(1, 99));
  return ReferenceDecimal(text);
}

void Expect(const char* what, const std::string& text, std::int32_t got,
            std::int32_t want) {
  if (got == want) return;
  std::fprintf(stderr, "%s(\"%s\") gave %d, expected %d\n", what, text.c_str(),
               got, want);
  std::abort();
}

// Every value written in each of the program's forms reads back as itself,
// except those that the program cannot take.
void CheckRoundTrip(std::int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", value);
  std::int32_t decimal = value == INT32_MIN ? kNotANumber : value;
  Expect("ParseNumber", text, ferrix::ParseNumber(text), decimal);
  Expect("ParseNumber", std::string("  ") + text,
         ferrix::ParseNumber(std::string("  ") + text), decimal);
  std::snprintf(text, sizeof text, "%X", static_cast<std::uint32_t>(value));
  Expect("ParseNumber", std::string("$000") + text,
         ferrix::ParseNumber(std::string("$000") + text), value);
  Expect("ParseNumber", std::string("0X") + text,
         ferrix::ParseNumber(std::string("0X") + text), value);
  Expect("ParseNumber", std::string(" $") + text,
         ferrix::ParseNumber(std::string(" $") + text), value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Expect("ParseNumber", text, ferrix::ParseNumber(text), ReferenceNumber(text));
  Expect("ParseHexDigits", text, ferrix::ParseHexDigits(text),
         ReferenceHex(text));
  if (size >= 4) {
    std::uint32_t bits = data[0] | data[1] << 8 | data[2] << 16 |
                         static_cast<std::uint32_t>(data[3]) << 24;
    CheckRoundTrip(static_cast<std::int32_t>(bits));
  }
  return 0;
}
