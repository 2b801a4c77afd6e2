#pragma once

namespace ferrix {

// Copies the range that run describes from the source into the destination
// and ends the run: with exit code 0 after closing both files, or through
// FailRun.
[[noreturn]] void CopyJob();

}  // namespace ferrix
