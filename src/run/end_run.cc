#include "run/end_run.h"

#include <string>

#include "platform/platform.h"
#include "run/console.h"
#include "run/run_state.h"
#include "run/status_line.h"
#include "text/printable.h"

namespace ferrix {

void EndRun(int code) {
  if (run.debugPause) {
    PrintLine("<Press key>");
    ReadPauseLine();
  }
  ExitProgram(code);
}

namespace {

// Closes the files and prints the error line; the caller ends the run.
void PrintFailure(std::string_view message) {
  CloseRunFiles();
  // Every name and value that a message shows passes here.
  PrintLine("*** ERROR: ", Printable(message, ConsoleHighBytes()));
}

}  // namespace

void FailRun(std::string_view message, std::string_view note) {
  PrintFailure(message);
  if (!note.empty()) WriteNote(note);
  EndRun(1);
}

void FailRunWithName(std::string_view text, std::string_view name,
                     std::string_view reason) {
  std::string quoted;
  quoted.append("\"").append(name).append("\"");
  std::string message(text);
  message.append(quoted).append(" !");
  PrintFailure(message);
  if (!reason.empty()) WriteNote(quoted.append(": ").append(reason));
  EndRun(1);
}

}  // namespace ferrix
