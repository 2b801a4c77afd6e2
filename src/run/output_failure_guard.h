// What happens to a failure: the guard around the copy job turns a console
// failure into an error line; everything that nothing catches ends in the
// last-resort report.
#pragma once

namespace ferrix {

// Runs `steps`. A console failure inside them closes the open files and
// ends the run with "Input/Output !". Other failures pass untouched.
void OutputFailureGuard(void (*steps)());

// Runs the whole program; whatever failure escapes it is reported on
// standard output and ends the process with exit code 1.
[[noreturn]] void RunWithLastResort(void (*program)());

}  // namespace ferrix
