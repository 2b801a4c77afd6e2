#pragma once

namespace ferrix {

// Prints the ten lines of the usage screen and returns.
void ShowUsage();

}  // namespace ferrix
