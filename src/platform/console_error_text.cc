/*
 * Looks up the console failure text for a Windows error code in a fixed table, with a numbered
 * fallback.
 */
#include "platform/console_error_text.h"

#include <string_view>

namespace ferrix {
namespace {

struct ErrorText {
  int windows_code;
  std::string_view text;
};

constexpr ErrorText kErrorTexts[] = {
    {2, "Datei nicht gefunden"},
    {3, "Ungültiger Dateiname"},
    {4, "Zu viele Dateien geöffnet"},
    {5, "Dateizugriff verweigert"},
    {100, "Lesen nach Dateiende (EOF)"},
    {101, "Kapazität der Diskette/Festplatte erschöpft"},
    {106, "Ungültige numerische Eingabe"},
};

}  // namespace

std::string ConsoleErrorTextFor(int windows_code, int number) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.windows_code == windows_code) return std::string(entry.text);
  }
  // An unlisted code shows `number`, not the code: number 999 gives "I/O-Fehler 999".
  return "I/O-Fehler " + std::to_string(number);
}

}  // namespace ferrix
