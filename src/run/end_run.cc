#include "run/end_run.h"

#include <string>

#include "platform/platform.h"
#include "run/console.h"
#include "run/run_state.h"
#include "text/printable.h"

namespace ferrix {

void EndRun(int code) {
  if (run.debugPause) {
    PrintLine("<Press key>");
    ReadPauseLine();
  }
  ExitProgram(code);
}

void FailRun(std::string_view message) {
  CloseRunFiles();
  // Every name and value that a message shows passes here.
  PrintLine("*** ERROR: ", Printable(message, ConsoleHighBytes()));
  EndRun(1);
}

void FailRunWithName(std::string_view text, std::string_view name) {
  std::string message(text);
  message.append("\"").append(name).append("\" !");
  FailRun(message);
}

}  // namespace ferrix
