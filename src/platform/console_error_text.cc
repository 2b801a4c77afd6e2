#include "platform/console_error_text.h"

#include <string_view>

namespace ferrix {
namespace {

struct ErrorText {
  int windows_code;
  // Windows-1252, as the console of a German Windows shows it.
  std::string_view text;
};

constexpr ErrorText kErrorTexts[] = {
    {2, "Datei nicht gefunden"},
    {3, "Ung\xFCltiger Dateiname"},
    {4,
     "Zu viele Dateien ge\xF6"
     "ffnet"},
    {5, "Dateizugriff verweigert"},
    {100, "Lesen nach Dateiende (EOF)"},
    {101, "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft"},
    {106, "Ung\xFCltige numerische Eingabe"},
};

// The texts hold only letters of Latin-1, whose code is their Unicode code
// point.
std::string Utf8FromLatin1(std::string_view text) {
  std::string utf8;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | byte >> 6);
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

}  // namespace

std::string ConsoleErrorTextFor(int windows_code, int number, Charset charset) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.windows_code != windows_code) continue;
    return charset == Charset::kUtf8 ? Utf8FromLatin1(entry.text)
                                     : std::string(entry.text);
  }
  return "I/O-Fehler " + std::to_string(number);
}

}  // namespace ferrix
