#pragma once

namespace ferrix {

// Walks the argument list from argument 1: options go to ConsumeOption, the
// first two other arguments become the source and destination names.
void WalkArguments();

// Ends the run with "Not enough parameters !" unless both names are set.
void RequireBothNames();

}  // namespace ferrix
