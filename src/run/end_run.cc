/*
 * Builds the failures that stages hand back and ends runs. FailRun and FailRunWithName pass a
 * failure to ReportFailure, which closes the files and prints it, and then to EndRun, which holds
 * the debug pause before the exit. StopAtOnce skips both and exits through ExitAside.
 */
#include "run/end_run.h"

#include <string>
#include <utility>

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

RunFailure Failure(std::string message, std::string_view note) {
  return {std::move(message), std::string(note)};
}

RunFailure FailureWithName(std::string_view text, RunFile file,
                           std::string_view reason) {
  // For kMap and kPage the stored and typed names are the same string, so both quotes show the
  // name as typed.
  const std::string& stored = file == RunFile::kSource ? run.sourceName
                              : file == RunFile::kDest ? run.destName
                              : file == RunFile::kMap  ? run.mapName
                                                       : run.mapViewName;
  const std::string& typed = file == RunFile::kSource ? run.sourceTyped
                             : file == RunFile::kDest ? run.destTyped
                             : file == RunFile::kMap  ? run.mapName
                                                      : run.mapViewName;
  RunFailure failure;
  // Text "Cannot open " and stored name A.BIN give: Cannot open "A.BIN" !
  failure.message.append(text).append("\"").append(stored).append("\" !");
  if (!reason.empty()) {
    failure.note.append("\"").append(typed).append("\": ").append(reason);
  }
  return failure;
}

void ReportFailure(const RunFailure& failure) {
  // Files close before the line is printed, so a PrintLine that throws still leaves them closed.
  CloseRunFiles();
  // Every name and value that a message shows passes here.
  PrintLine("*** ERROR: ", Printable(failure.message, ConsoleHighBytes()));
  if (!failure.note.empty()) WriteNote(failure.note);
}

void FailRun(std::string_view message, std::string_view note) {
  ReportFailure(Failure(std::string(message), note));
  EndRun(1);
}

void FailRunWithName(std::string_view text, RunFile file,
                     std::string_view reason) {
  ReportFailure(FailureWithName(text, file, reason));
  EndRun(1);
}

void StopAtOnce() {
  std::string line = "*** ERROR: Stopped at once !";
  // An empty mapName means no map, and so no saved rescue to point to.
  if (!run.mapName.empty()) {
    line = "*** ERROR: Stopped at once; \"" +
           Printable(run.mapName, ConsoleHighBytes()) +
           "\" holds the rescue as last saved !";
  }
  // ExitAside, not EndRun: the run's thread may still be blocked in a read, and no pause is
  // wanted.
  ExitAside(line, 1);
}

}  // namespace ferrix
