#include "cmdline/numbers.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ferrix {
namespace {

// Behind a prefix no more than this many characters are looked at.
constexpr std::size_t kMaxDigits = 99;

// The largest value in either notation. Offsets and lengths are signed, so
// hexadecimal is not let past it into the negative numbers: $80000000 is
// 2147483648, as written.
constexpr std::uint64_t kLargest = INT64_MAX;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Accumulates digits of the base, refusing any other character, an empty
// text and a value above kLargest. Leading zeros never overflow.
std::optional<std::int64_t> Digits(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = HexDigit(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    // Tested before the multiplication, which could leave 64 bits.
    if (value > (kLargest - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return static_cast<std::int64_t>(value);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The multiple that a size suffix stands for, as dd reads it: K, M, G, T, P
// and E count powers of 1024, the same letters with B behind them powers of
// 1000, in either case. Takes the suffix off `text`; 1 where there is none.
// The largest, 1024^6, fits in 63 bits.
std::int64_t TakeSuffix(std::string_view& text) {
  constexpr std::string_view kLetters = "KMGTPE";
  std::size_t letter = text.size();
  if (letter >= 2 && Upper(text.back()) == 'B') --letter;
  if (letter == 0) return 1;
  std::size_t power = kLetters.find(Upper(text[letter - 1]));
  if (power == std::string_view::npos) return 1;
  std::int64_t unit = letter < text.size() ? 1000 : 1024;
  std::int64_t multiple = 1;
  for (std::size_t i = 0; i <= power; ++i) multiple *= unit;
  text = text.substr(0, letter - 1);
  return multiple;
}

// The decimal conversion: leading blanks, then a signed decimal number with
// an optional size suffix, or $ and hexadecimal digits, and nothing behind.
std::optional<std::int64_t> Decimal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '$') return Digits(text.substr(1), 16);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t multiple = TakeSuffix(text);
  std::optional<std::int64_t> magnitude = Digits(text, 10);
  if (!magnitude || *magnitude > INT64_MAX / multiple) return std::nullopt;
  std::int64_t value = *magnitude * multiple;
  return negative ? -value : value;
}

}  // namespace

std::int64_t ParseHexDigits(std::string text) {
  if (text.empty()) return 0;
  return Digits(text, 16).value_or(-1);
}

std::int64_t ParseNumber(std::string text) {
  if (text.empty()) return -1;
  if (text.starts_with("0X")) return ParseHexDigits(text.substr(2, kMaxDigits));
  if (text.starts_with("$")) return ParseHexDigits(text.substr(1, kMaxDigits));
  return Decimal(text).value_or(-1);
}

}  // namespace ferrix
