#include "platform/win32/console_text_win32.h"

#include <algorithm>
#include <cstring>

#include "platform/windows_wide_text.h"

namespace ferrix {
namespace {

// A write that takes nothing without naming a reason is the runtime's
// classic full disk, and reports this code.
constexpr int kDiskFull = 101;

// wchar_t is a UTF-16 unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

const char16_t* Units(const wchar_t* text) {
  return reinterpret_cast<const char16_t*>(text);
}

bool AnsiIsUtf8() { return GetACP() == CP_UTF8; }

// Text in the ANSI code page, into `out`, which holds `size` bytes. A
// character without an exact counterpart there becomes '?', never the
// system's "best fit" look-alike: that could turn a fullwidth quote or sign
// into a real one, or one file's name into another's. The UTF-8 code page
// takes neither the flag nor a replacement character; it has a
// counterpart for every character anyway.
int AnsiFromWide(std::wstring_view text, char* out, int size) {
  bool utf8 = AnsiIsUtf8();
  return WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS,
                             text.data(), static_cast<int>(text.size()), out,
                             size, utf8 ? nullptr : "?", nullptr);
}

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

// Shows as '?' what could steer a terminal or is no character: a C1
// control (0x9B begins a control sequence like ESC [), and a half of a
// pair without its other half, which a code page lacks and a console
// shows as it likes.
void ShowUnshowable(wchar_t* text, int count) {
  for (int i = 0; i < count; ++i) {
    bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if (high && i + 1 < count && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low || (text[i] >= 0x80 && text[i] <= 0x9F)) {
      text[i] = L'?';
    }
  }
}

}  // namespace

std::string TextFromWide(std::wstring_view text) {
  return NarrowFromWide(std::u16string_view(Units(text.data()), text.size()));
}

std::wstring WideFromText(std::string_view text) {
  std::u16string wide = WideFromNarrow(text);
  return std::wstring(wide.begin(), wide.end());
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
    std::size_t whole = WholeCharacters(std::string_view(piece, length));
    stream.carry_length = length - whole;
    std::memcpy(stream.carry, piece + whole, stream.carry_length);
    // Never more units than bytes.
    wchar_t wide[kPiece + kCarry];
    int count = static_cast<int>(WideFromNarrowInto(
        std::string_view(piece, whole), reinterpret_cast<char16_t*>(wide)));
    ShowUnshowable(wide, count);
    int code = 0;
    if (stream.console) {
      code = WriteAll(stream.handle, wide, count);
    } else {
      // A character takes at most three bytes in any code page, also a
      // pair, two units in four bytes.
      char bytes[3 * (kPiece + kCarry)];
      int made =
          AnsiFromWide(std::wstring_view(wide, count), bytes, sizeof bytes);
      code = WriteAll(stream.handle, bytes, static_cast<std::size_t>(made));
    }
    if (code != 0) return code;
  }
  return 0;
}

}  // namespace ferrix
