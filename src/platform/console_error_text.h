// The texts of the console failure, German as the program has always shown
// them: one table by Windows error code, which both backends read. Plain
// code, so that every build can test it.
#pragma once

#include <string>

namespace ferrix {

// The table's text for a Windows error code, in UTF-8, which each backend
// turns into the character set that it shows; a code without a text of its
// own gives "I/O-Fehler" and `number`.
std::string ConsoleErrorTextFor(int windows_code, int number);

}  // namespace ferrix
