#include "platform/win32/console_text_win32.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace ferrix {
namespace {

// A write that takes nothing without naming a reason is the runtime's
// classic full disk, and reports this code.
constexpr int kDiskFull = 101;

bool AnsiIsUtf8() { return GetACP() == CP_UTF8; }

// The UTF-8 code page takes neither the "best fit" flag nor a replacement
// character; it has a counterpart for every character anyway.
DWORD NoBestFit() { return AnsiIsUtf8() ? 0 : WC_NO_BEST_FIT_CHARS; }
const char* Replacement() { return AnsiIsUtf8() ? nullptr : "?"; }

// Writes all `size` bytes. Returns 0 or the error code of the write that
// failed.
int WriteAll(HANDLE stream, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD done = 0;
    if (!WriteFile(stream, data, static_cast<DWORD>(size), &done, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    if (done == 0) return kDiskFull;
    data += done;
    size -= done;
  }
  return 0;
}

int WriteAll(HANDLE console, const wchar_t* text, int count) {
  for (int at = 0; at < count;) {
    DWORD done = 0;
    if (!WriteConsoleW(console, text + at, count - at, &done, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    if (done == 0) return kDiskFull;
    at += static_cast<int>(done);
  }
  return 0;
}

// The length of the text up to its last whole character of the ANSI code
// page.
std::size_t WholeCharacters(const char* text, std::size_t size) {
  if (AnsiIsUtf8()) {
    std::size_t start = size;
    while (start > 0 && size - start < 3 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
      --start;
    }
    if (start == 0) return size;
    unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return lead >= 0xC0 && start - 1 + length > size ? start - 1 : size;
  }
  std::size_t i = 0;
  while (i < size) {
    if (!IsLeadByte(static_cast<unsigned char>(text[i]))) {
      ++i;
    } else if (i + 1 == size) {
      return i;
    } else {
      i += 2;
    }
  }
  return size;
}

}  // namespace

std::string AnsiFromWide(std::wstring text) {
  if (AnsiIsUtf8()) {
    // Half of a surrogate pair standing alone would become U+FFFD, the
    // name of another file. It becomes '?' as in any other code page.
    for (std::size_t i = 0; i < text.size(); ++i) {
      bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
      bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
      bool paired = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                    text[i + 1] <= 0xDFFF;
      if (paired) {
        ++i;
      } else if (high || low) {
        text[i] = L'?';
      }
    }
  }
  int size = AnsiFromWideInto(text, nullptr, 0);
  std::string converted(size, '\0');
  AnsiFromWideInto(text, converted.data(), size);
  return converted;
}

int AnsiFromWideInto(std::wstring_view text, char* out, int size) {
  return WideCharToMultiByte(CP_ACP, NoBestFit(), text.data(),
                             static_cast<int>(text.size()), out, size,
                             Replacement(), nullptr);
}

std::string AnsiFromUtf8(std::string_view text) {
  int length = static_cast<int>(text.size());
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return AnsiFromWide(std::move(wide));
}

// A console would show the bytes in a code page of its own (850 beside
// 1252), so that "ñ" came out as "±"; it gets the characters.
int WriteText(TextStream& stream, const char* data, std::size_t size) {
  constexpr std::size_t kPiece = 256;
  constexpr std::size_t kCarry = sizeof stream.carry;
  while (size > 0) {
    char piece[kPiece + kCarry];
    std::memcpy(piece, stream.carry, stream.carry_length);
    std::size_t taken = std::min(size, kPiece);
    std::memcpy(piece + stream.carry_length, data, taken);
    std::size_t length = stream.carry_length + taken;
    data += taken;
    size -= taken;
    std::size_t whole = WholeCharacters(piece, length);
    stream.carry_length = length - whole;
    std::memcpy(stream.carry, piece + whole, stream.carry_length);
    wchar_t wide[kPiece + kCarry];
    int count = MultiByteToWideChar(CP_ACP, 0, piece, static_cast<int>(whole),
                                    wide, static_cast<int>(kPiece + kCarry));
    // A C1 control could steer a terminal that shows the text, as 0x9B
    // begins a control sequence like ESC [.
    std::replace_if(
        wide, wide + count, [](wchar_t c) { return c >= 0x80 && c <= 0x9F; },
        L'?');
    int code = 0;
    if (stream.console) {
      code = WriteAll(stream.handle, wide, count);
    } else {
      // A character takes at most three bytes in any code page, also a
      // surrogate pair, two characters in four bytes.
      char bytes[3 * (kPiece + kCarry)];
      int made =
          AnsiFromWideInto(std::wstring_view(wide, count), bytes, sizeof bytes);
      code = WriteAll(stream.handle, bytes, static_cast<std::size_t>(made));
    }
    if (code != 0) return code;
  }
  return 0;
}

}  // namespace ferrix
