/*
 * Checks the German console error texts picked by Windows error code: codes in the table get their
 * fixed UTF-8 text, and any other code gets the generic I/O-Fehler text with a number.
 */
#include "platform/console_error_text.h"

#include <gtest/gtest.h>

#include <string>

#include "error_text_cases.h"

namespace ferrix {
namespace {

// The table by Windows error code, in UTF-8; every other code shows its own
// number.
TEST(ConsoleErrorText, ByWindowsCode) {
  // Both arguments get the same code, so a code outside the table shows its own number here.
  ExpectErrorTexts([](int code) { return ConsoleErrorTextFor(code, code); },
                   {
                       {2, "Datei nicht gefunden"},
                       {3, "Ungültiger Dateiname"},
                       {4, "Zu viele Dateien geöffnet"},
                       {5, "Dateizugriff verweigert"},
                       {100, "Lesen nach Dateiende (EOF)"},
                       {101, "Kapazität der Diskette/Festplatte erschöpft"},
                       {106, "Ungültige numerische Eingabe"},
                       {6, "I/O-Fehler 6"},
                       {112, "I/O-Fehler 112"},
                       {0, "I/O-Fehler 0"},
                   });
  // With a first code outside the table, the text carries the second argument's number, 28, not
  // the first's 0.
  EXPECT_EQ(ConsoleErrorTextFor(0, 28), "I/O-Fehler 28");
}

}  // namespace
}  // namespace ferrix
