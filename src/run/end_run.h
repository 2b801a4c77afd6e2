// The two ways in which the program ends a run, the failure that the
// stages below the copy job hand back up to it, and the end at once that a
// stop request may ask for. The argument walk and the command line end a
// run through FailRun; the copy job ends it once a stage hands back a
// RunFailure. No stage ends the run itself; StopAtOnce ends it from the
// thread that takes the stop requests.
#pragma once

#include <string>
#include <string_view>

namespace ferrix {

// An error that a stage met, handed back up to the copy job, which tells it
// and ends the run: the line for standard output, and a note for standard
// error, empty for none.
struct RunFailure {
  std::string message;
  std::string note;
};

// The files of a run that messages name.
enum class RunFile { kSource, kDest, kMap, kPage };

// A failure told by its whole message, with an optional note.
RunFailure Failure(std::string message, std::string_view note = {});

// A failure told as `text`, the file's quoted name as the run stores it
// (upper-cased, but for the map's and the page's) and " !". A `reason`,
// when given, is the note, behind the name quoted as typed, which is the one
// that finds the file where case counts.
RunFailure FailureWithName(std::string_view text, RunFile file,
                           std::string_view reason = {});

// Closes whichever files are open, prints "*** ERROR: " and the failure's
// message with its control bytes shown as '?', and its note on standard
// error as a line of its own, so that standard output stays as it is; the
// run goes on to its end.
void ReportFailure(const RunFailure& failure);

// Performs the debug pause when it was asked for, then ends the process with
// the exit code.
[[noreturn]] void EndRun(int code);

// Reports the failure of that message and note, and ends the run with exit
// code 1.
[[noreturn]] void FailRun(std::string_view message, std::string_view note = {});

// FailRun with the failure that FailureWithName makes.
[[noreturn]] void FailRunWithName(std::string_view text, RunFile file,
                                  std::string_view reason = {});

// What a stop request that ends the run at once does (CatchStopRequests):
// from the thread that took it, prints the error line, naming the map as
// last saved when there is one, and ends the process with exit code 1,
// without the debug pause, while the run's thread may still wait for a
// read to return.
[[noreturn]] void StopAtOnce();

}  // namespace ferrix
