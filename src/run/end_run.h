// The two ways in which the program ends a run. Every error that the program
// detects, in the argument walk, the command line or the copy job, ends
// here through FailRun: no stage returns after an error, and none throws.
#pragma once

#include <string_view>

namespace ferrix {

// Performs the debug pause when it was asked for, then ends the process with
// the exit code.
[[noreturn]] void EndRun(int code);

// Closes whichever files are open, prints "*** ERROR: " and the message with
// its control bytes shown as '?', and ends the run with exit code 1. A
// `note`, when given, follows on standard error as a line of its own, so
// that standard output stays as it is.
[[noreturn]] void FailRun(std::string_view message, std::string_view note = {});

// The files of a run that messages name.
enum class RunFile { kSource, kDest, kMap };

// FailRun with the message made of `text`, the file's quoted name as the
// run stores it (upper-cased, but for the map's) and " !". A `reason`, when
// given, follows on standard error as a line of its own, behind the name
// quoted as typed, which is the one that finds the file where case counts;
// standard output stays as it is.
[[noreturn]] void FailRunWithName(std::string_view text, RunFile file,
                                  std::string_view reason = {});

}  // namespace ferrix
