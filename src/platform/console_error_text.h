// The texts of the console failure, German as the program has always shown
// them: one table by Windows error code, which both backends read. Plain
// code, so that every build can test it.
#pragma once

#include <string>

namespace ferrix {

enum class Charset { kWindows1252, kUtf8 };

// The table's text for a Windows error code, umlauts in the character set
// given; a code without a text of its own gives "I/O-Fehler" and `number`.
std::string ConsoleErrorTextFor(int windows_code, int number, Charset charset);

}  // namespace ferrix
