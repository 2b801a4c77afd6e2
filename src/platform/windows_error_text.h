// The console error messages of the Windows build, by Windows error code.
// Plain code, so that every build can test it.
#pragma once

#include <string>

namespace ferrix {

// The German message for a Windows error code, in Windows-1252 bytes as the
// console of a German system shows them; codes without a message of their
// own get "I/O-Fehler" and the number.
std::string WindowsErrorText(int code);

}  // namespace ferrix
