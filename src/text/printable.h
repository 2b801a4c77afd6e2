// Text as a console line may show it.
#pragma once

#include <string>
#include <string_view>

namespace ferrix {

// What the bytes from 0x80 up are to the console that shows a line.
enum class HighBytes {
  // Bytes that the backend turns into characters itself on their way out,
  // as Windows does with its wide characters: they pass unchanged, and the
  // backend shows the C1 controls, and what is no character, as '?'
  // (console_text_win32.h).
  kConvertedByBackend,
  // UTF-8, or single bytes to an 8-bit terminal. 0x80 to 0x9F are the C1
  // controls (0x9B begins a control sequence like ESC [), alone or, in
  // UTF-8, as U+0080 to U+009F; every other byte passes.
  kUtf8OrC1,
};

// The text with every control character shown as '?', so that a name or
// value can neither steer the terminal nor split its line: each byte below
// 0x20, and 0x7F; with kUtf8OrC1 also the C1 controls, a UTF-8 character
// of them becoming one '?'.
std::string Printable(std::string_view text, HighBytes high_bytes);

}  // namespace ferrix
