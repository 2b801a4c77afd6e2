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
  RunFailure failure;
  failure.text = std::move(message);
  failure.reason = note;
  return failure;
}

RunFailure FailureWithName(std::string_view text, std::string_view name,
                           std::string_view reason) {
  RunFailure failure;
  failure.text = text;
  failure.name = name;
  failure.reason = reason;
  failure.named = true;
  return failure;
}

void ReportFailure(const RunFailure& failure) {
  CloseRunFiles();
  std::string message = failure.text;
  std::string quoted;
  if (failure.named) {
    quoted.append("\"").append(failure.name).append("\"");
    message.append(quoted).append(" !");
  }
  // Every name and value that a message shows passes here.
  PrintLine("*** ERROR: ", Printable(message, ConsoleHighBytes()));
  if (failure.reason.empty()) return;
  WriteNote(failure.named ? quoted.append(": ").append(failure.reason)
                          : failure.reason);
}

void FailRun(std::string_view message, std::string_view note) {
  ReportFailure(Failure(std::string(message), note));
  EndRun(1);
}

void FailRunWithName(std::string_view text, std::string_view name,
                     std::string_view reason) {
  ReportFailure(FailureWithName(text, name, reason));
  EndRun(1);
}

}  // namespace ferrix
