#include "cmdline/numbers.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ferrix {
namespace {

// Behind a prefix no more than this many characters are looked at.
constexpr std::size_t kMaxDigits = 99;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Accumulates digits of the base, refusing any other character, an empty
// text and a value above `limit`. Leading zeros never overflow.
std::optional<std::uint64_t> Digits(std::string_view text, int base,
                                    std::uint64_t limit) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = HexDigit(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  return value;
}

// The decimal conversion: leading blanks, then a signed decimal number within
// -2147483647..2147483647, or $ and at most 32 bits of hexadecimal digits,
// and nothing behind.
std::optional<std::int32_t> Decimal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '$') {
    auto value = Digits(text.substr(1), 16, UINT32_MAX);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  auto value = Digits(text, 10, INT32_MAX);
  if (!value) return std::nullopt;
  auto magnitude = static_cast<std::int32_t>(*value);
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::int32_t ParseHexDigits(std::string text) {
  if (text.empty()) return 0;
  auto value = Digits(text, 16, UINT32_MAX);
  if (!value) return -1;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::int32_t ParseNumber(std::string text) {
  if (text.empty()) return -1;
  if (text.starts_with("0X")) return ParseHexDigits(text.substr(2, kMaxDigits));
  if (text.starts_with("$")) return ParseHexDigits(text.substr(1, kMaxDigits));
  return Decimal(text).value_or(-1);
}

}  // namespace ferrix
