#include <gtest/gtest.h>

#include <string>

#include "error_text_cases.h"
#include "platform/console_error_text.h"

namespace ferrix {
namespace {

// Every code of the table gets its own text, umlauts as single Windows-1252
// bytes; every other code, the missing standard streams and a full disk
// among them, the generic text with its number.
TEST(WindowsErrorText, ByWindowsCode) {
  ExpectErrorTexts(
      [](int code) {
        return ConsoleErrorTextFor(code, code, Charset::kWindows1252);
      },
      {
          {2, "Datei nicht gefunden"},
          {3, "Ung\xFCltiger Dateiname"},
          {4,
           "Zu viele Dateien ge\xF6"
           "ffnet"},
          {5, "Dateizugriff verweigert"},
          {100, "Lesen nach Dateiende (EOF)"},
          {101, "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft"},
          {106, "Ung\xFCltige numerische Eingabe"},
          {0, "I/O-Fehler 0"},
          {1, "I/O-Fehler 1"},
          {6, "I/O-Fehler 6"},
          {103, "I/O-Fehler 103"},
          {104, "I/O-Fehler 104"},
          {109, "I/O-Fehler 109"},
          {112, "I/O-Fehler 112"},
          {232, "I/O-Fehler 232"},
      });
}

}  // namespace
}  // namespace ferrix
