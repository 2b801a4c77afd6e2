// Text in the code page it is shown in. The program holds its text as bytes
// of the ANSI code page, the character set of its names; every character
// beyond ASCII reaches that code page, and standard output and error, here
// alone. On its way out, text goes through UTF-16: a console gets the
// characters themselves, a file or pipe the code page's bytes again, and
// the C1 controls, which no code page shows as letters, become '?'.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrix {

// Text in the ANSI code page. A character without an exact counterpart
// there becomes '?', never the system's "best fit" look-alike: that could
// turn a fullwidth quote or sign into a real one, or one file's name into
// another's.
std::string AnsiFromWide(std::wstring text);

// The same into `out`, which holds `size` bytes, without allocating, and
// without looking for halves of surrogate pairs. Returns the number of
// bytes made, or 0 when they do not fit.
int AnsiFromWideInto(std::wstring_view text, char* out, int size);

// The same for UTF-8 text.
std::string AnsiFromUtf8(std::string_view text);

// A standard stream and the bytes of a character that a write cut apart,
// kept for the next one: a lead byte, or the start of a UTF-8 sequence.
struct TextStream {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool console = false;
  char carry[3] = {};
  std::size_t carry_length = 0;
};

// Writes text of the ANSI code page to the stream as described above. It
// allocates nothing, for the report of exhausted memory. Returns 0 or the
// error code of the write that failed.
int WriteText(TextStream& stream, const char* data, std::size_t size);

}  // namespace ferrix
