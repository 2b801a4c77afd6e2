// Numeric values of the options: decimal, or hexadecimal behind $ or 0X.
// -1 stands for a text that is not a number, so -1 itself cannot be given.
#pragma once

#include <cstdint>
#include <string>

namespace ferrix {

// The value of an (upper-cased) option value, or -1.
std::int32_t ParseNumber(std::string text);

// The value of a string of hexadecimal digits in either case: 0 for the empty
// text, -1 when a character is no digit or the value exceeds 32 bits. Eight
// digits that begin with 8 to F read as negative.
std::int32_t ParseHexDigits(std::string text);

}  // namespace ferrix
