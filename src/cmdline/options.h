// The option words of the command line, in one table that the argument walk
// and the help read.
#pragma once

#include <string>
#include <string_view>

namespace ferrix {

// Takes the option in run.currentArg, which is argument number `argIndex`
// upper-cased and begins with - or /, and applies it to the run. Returns the
// index of the last argument it consumed: argIndex, or argIndex + 1 when the
// option took the next argument as its value. The help options and every
// error end the run.
int ConsumeOption(int argIndex);

// The option word, as the help shows it or in its long form, that the
// mistyped option `typed` comes nearest to; empty when none comes near.
std::string NearestOptionWord(std::string_view typed);

}  // namespace ferrix
