// The program's text on Windows and the system's wide characters. The
// program holds names and messages as bytes, as on POSIX; on Windows those
// bytes are the UTF-16 text the system handed over, each unit pair as a
// UTF-8 character and each half of a pair that stands alone in the same
// three-byte form as any other unit (the form known as WTF-8). So every
// name the system can hold comes back to it exactly, whatever the code
// page, while the bytes still upper-case, search and print as UTF-8 does.
// Plain code, so that every build can test it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrix {

// The bytes of the UTF-16 `wide`.
std::string NarrowFromWide(std::u16string_view wide);

// The same into `out`, which holds `size` bytes, without allocating.
// Returns the number of bytes made, or 0 when they do not fit.
std::size_t NarrowFromWideInto(std::u16string_view wide, char* out,
                               std::size_t size);

// The UTF-16 text of the bytes, each half of a pair kept as it was made. A
// byte that begins no character of that form becomes '?', which opens no
// file and shows as what it is.
std::u16string WideFromNarrow(std::string_view narrow);

// The same into `out`, which holds at least as many units as `narrow` has
// bytes, without allocating. Returns the number of units made.
std::size_t WideFromNarrowInto(std::string_view narrow, char16_t* out);

// The length of `narrow` up to its last whole character, so that a piece
// of text cut anywhere converts without splitting one.
std::size_t WholeCharacters(std::string_view narrow);

}  // namespace ferrix
