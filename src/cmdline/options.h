#pragma once

namespace ferrix {

// Handles the option in run.currentArg, which is argument number `argIndex`
// upper-cased and begins with - or /. Returns the number of the last
// argument it consumed: argIndex, or argIndex + 1 when it took the next
// argument as its value. The help option and every error end the run.
int HandleOption(int argIndex);

}  // namespace ferrix
