#pragma once

namespace ferrix {

// Copies the range that run describes from the source into the destination
// and returns the exit code: 0 after closing both files, or 1 once the
// failure that a step handed back is told. A console failure ends the run
// through the output-failure guard.
int RunCopyJob();

// RunCopyJob, then ends the run with its exit code.
[[noreturn]] void CopyJob();

}  // namespace ferrix
