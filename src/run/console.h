// Console lines on standard output and the line of the debug pause. Every
// line and every read is followed by a test of the console result, which
// raises EInOutError when a transfer failed. That is the program's one
// exception: the guard around the copy job and the last resort catch it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrix {

// The console failure. It carries the error code of the failed transfer and
// where in the program's image the failing test stands.
struct EInOutError {
  int code;
  std::uintptr_t offset;
};

// Prints the pieces as one line ended by CR LF, then tests the console.
void PrintLine(std::string_view first, std::string_view second = {},
               std::string_view third = {});

// Reads one line of standard input for the debug pause, then tests the
// console. The end of input ends the line and is no failure.
void ReadPauseLine();

// Writes out text still held for standard output; a failure is ignored.
void FlushConsole();

// Writes out what standard output still holds and ends the process.
[[noreturn]] void ExitProgram(int code);

// ExitProgram from a thread other than the run's, with `line` as the last
// line on standard output: the run's thread prints nothing more, and a line
// it is printing is finished first. A failure is ignored.
[[noreturn]] void ExitAside(std::string_view line, int code);

}  // namespace ferrix
