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

void FailRun(std::string_view message, std::string_view note) {
  CloseRunFiles();
  // Every name and value that a message shows passes here.
  PrintLine("*** ERROR: ", Printable(message, ConsoleHighBytes()));
  if (!note.empty()) WriteNote(note);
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
  std::string note;
  if (!reason.empty()) {
    note.append("\"").append(typed).append("\": ").append(reason);
  }
  FailRun(message, note);
}

}  // namespace ferrix
