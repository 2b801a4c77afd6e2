// The usage screen. Its text lives in usage_screen.txt, which the program
// and the README of the Windows zip both take it from.
#pragma once

namespace ferrix {

// Prints the banner, the first line of the usage screen: the program's name
// and version.
void ShowBanner();

// Prints the ten lines of the usage screen and returns.
void ShowUsage();

}  // namespace ferrix
