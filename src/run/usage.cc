/*
 * Prints the banner and the usage screen on standard output through PrintLine, so a console
 * failure on any line throws EInOutError. The banner is the first of the ten lines that ShowUsage
 * prints.
 */
#include "run/usage.h"

#include <string_view>

#include "platform/platform.h"
#include "run/console.h"
#include "version.h"

namespace ferrix {

void ShowBanner() {
  PrintLine("FERRIX ", kVersion, " (C) the FERRIX developers");
}

void ShowUsage() {
  // The screen names the program by the file name it runs under.
  const std::string_view name = ProgramFileName();
  ShowBanner();
  // The screen is kept as it appears.
  // clang-format off
  PrintLine("");
  PrintLine("USAGE: ", name, " sourcefile destinationfile [-s <sourceoffset>]");
  PrintLine("            [-l <length>] [-d <destoffset>] [-deof] [-seekeof]");
  PrintLine("");
  PrintLine(" Copies <length> bytes from source file to destination file from <offsets>.");
  PrintLine("  -deof: append to end of file of destination file");
  PrintLine("  -l1 is same as -l 1");
  PrintLine("  -seekeof: seeks first to source eof then back (useful for broken CD files)");
  PrintLine("  Numeric values started with $ or 0x will be treated as hexadecimal notation.");
  // clang-format on
}

}  // namespace ferrix
