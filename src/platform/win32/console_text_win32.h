// The program's text, and the names it opens, in the system's wide
// characters. The program holds its text as the bytes of
// windows_wide_text.h, which every wide name the system hands over becomes
// and comes back from exactly. On its way out, text goes through UTF-16: a
// console gets the characters themselves, a file or pipe the bytes of the
// ANSI code page; the C1 controls, which no code page shows as letters,
// and halves of pairs standing alone become '?'.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrix {

// The program's text of the wide `text`, and the wide text of the
// program's.
std::string TextFromWide(std::wstring_view text);
std::wstring WideFromText(std::string_view text);

// A standard stream and the bytes of a character that a write cut apart,
// kept for the next one.
struct TextStream {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool console = false;
  char carry[3] = {};
  std::size_t carry_length = 0;
};

// Writes the program's text to the stream as described above. It
// allocates nothing, for the report of exhausted memory. Returns 0 or the
// error code of the write that failed.
int WriteText(TextStream& stream, const char* data, std::size_t size);

}  // namespace ferrix
