// The guard around the copy job: a console failure inside it becomes an
// error line instead of the last-resort report.
#pragma once

namespace ferrix {

// Runs `steps` and returns what they return. A console failure inside them
// closes the open files and ends the run with "Input/Output !". Other
// failures pass untouched.
int OutputFailureGuard(int (*steps)());

}  // namespace ferrix
