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

void FailRun(std::string_view message) {
  PrintFailure(message);
  EndRun(1);
}

void FailRunWithName(std::string_view text, RunFile file,
                     std::string_view reason) {
  const std::string& stored = file == RunFile::kSource ? run.sourceName
                              : file == RunFile::kDest ? run.destName
                                                       : run.mapName;
  const std::string& typed = file == RunFile::kSource ? run.sourceTyped
                             : file == RunFile::kDest ? run.destTyped
                                                      : run.mapName;
  std::string message(text);
  message.append("\"").append(stored).append("\" !");
  PrintFailure(message);
  if (!reason.empty()) {
    WriteNote(std::string("\"").append(typed).append("\": ").append(reason));
  }
  EndRun(1);
}

}  // namespace ferrix
