// The two ways in which the program ends a run, and the failure that the
// stages below the copy job hand back up to it. The argument walk and the
// command line end a run through FailRun; the copy job ends it once a stage
// hands back a RunFailure. No stage ends the run itself.
#pragma once

#include <string>
#include <string_view>

namespace ferrix {

// An error that a stage met, handed back up to the copy job, which tells it
// and ends the run: the message, or `text`, the quoted `name` and " !",
// with a `reason` for standard error, behind the quoted name where there is
// one.
struct RunFailure {
  std::string text;
  std::string name;
  std::string reason;
  bool named = false;
};

// A failure told by its whole message, with an optional note for standard
// error.
RunFailure Failure(std::string message, std::string_view note = {});

// A failure told as `text`, the quoted name and " !", with an optional
// reason for standard error.
RunFailure FailureWithName(std::string_view text, std::string_view name,
                           std::string_view reason = {});

// Closes whichever files are open, prints "*** ERROR: " and the failure's
// message with its control bytes shown as '?', and the reason on standard
// error when it has one; the run goes on to its end.
void ReportFailure(const RunFailure& failure);

// Performs the debug pause when it was asked for, then ends the process with
// the exit code.
[[noreturn]] void EndRun(int code);

// Reports the failure of that message, with the `note`, when given, on
// standard error as a line of its own, so that standard output stays as it
// is, and ends the run with exit code 1.
[[noreturn]] void FailRun(std::string_view message, std::string_view note = {});

// FailRun with the message made of `text`, the quoted name and " !". A
// `reason`, when given, follows on standard error as a line of its own,
// behind the quoted name, so that standard output stays as it is.
[[noreturn]] void FailRunWithName(std::string_view text, std::string_view name,
                                  std::string_view reason = {});

}  // namespace ferrix
