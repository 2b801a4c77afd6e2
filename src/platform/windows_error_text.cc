/*
 * Maps a handful of codes by switch to fixed byte strings; every other code takes the numbered
 * default.
 */
#include "platform/windows_error_text.h"

namespace ferrix {

std::string WindowsErrorText(int code) {
  switch (code) {
    case 2:
      return "Datei nicht gefunden";
    case 3:
      return "Ung\xFCltiger Dateiname";
    case 4:
      // The literal is split because a hex escape takes every hex digit after it, so "ff" would
      // join the \xF6.
      return "Zu viele Dateien ge\xF6"
             "ffnet";
    case 5:
      return "Dateizugriff verweigert";
    case 100:
      return "Lesen nach Dateiende (EOF)";
    case 101:
      return "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft";
    case 106:
      return "Ung\xFCltige numerische Eingabe";
    default:
      return "I/O-Fehler " + std::to_string(code);
  }
}

}  // namespace ferrix
