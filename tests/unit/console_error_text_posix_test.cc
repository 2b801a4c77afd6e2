#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "error_text_cases.h"
#include "platform/platform.h"

namespace ferrix {
namespace {

// Errors that mean what a code of the table means share its text, in UTF-8;
// every other code, EIO among them, gets the generic text with its number.
TEST(ConsoleErrorText, ByErrno) {
  ExpectErrorTexts(ConsoleErrorText,
                   {
                       {ENOENT, "Datei nicht gefunden"},
                       {EMFILE, "Zu viele Dateien geöffnet"},
                       {ENFILE, "Zu viele Dateien geöffnet"},
                       {EACCES, "Dateizugriff verweigert"},
                       {EPERM, "Dateizugriff verweigert"},
                       {ENOSPC, "Kapazität der Diskette/Festplatte erschöpft"},
                       {EIO, "I/O-Fehler " + std::to_string(EIO)},
                       {EPIPE, "I/O-Fehler " + std::to_string(EPIPE)},
                       {kStdoutUnusable, "I/O-Fehler 103"},
                       {kStdinUnusable, "I/O-Fehler 104"},
                       {232, "I/O-Fehler 232"},
                   });
}

}  // namespace
}  // namespace ferrix
