// Numeric values of the options: decimal with an optional size suffix, or
// hexadecimal behind $ or 0X, signed 64-bit. -1 stands for a text that is not a number, so -1 itself
// cannot be given.
#pragma once

#include <cstdint>
#include <string>

namespace ferrix {

// The value of an (upper-cased) option value, or -1: decimal within
// -9223372036854775807..9223372036854775807, times the multiple of a size
// suffix in either case (K M G T P E for powers of 1024, KB MB GB TB PB EB
// for powers of 1000), or hexadecimal behind $ or 0X read as ParseHexDigits
// reads it, which takes no suffix.
std::int64_t ParseNumber(std::string text);

// The value of a string of hexadecimal digits in either case: 0 for the empty
// text, -1 when a character is no digit or the value exceeds
// 7FFFFFFFFFFFFFFF, the largest signed 64-bit number. Leading zeros count
// for nothing, so up to 16 significant digits fit.
std::int64_t ParseHexDigits(std::string text);

}  // namespace ferrix
