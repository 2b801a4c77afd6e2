// The argument list of a Windows command line. The system hands a program
// its command line as one text; splitting it is the program's own business,
// and this is how we do it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferrix {

// Splits `line` into its items; item 0 is the program's name as typed. The
// rules look at character codes alone, so they split bytes and wide
// characters alike (the splitter is built for char and wchar_t):
// - Codes 1 to 32 separate items; a run of them is one separator.
// - The double quote, code 34 and no other, opens a stretch that runs to the
//   next double quote or the end of the line, in which separators are
//   ordinary characters. The quotes are dropped, and stretches that touch
//   make one item.
// - Where an item would begin with two double quotes, the pair and the
//   separators behind it are skipped, as often as they occur; so a lone pair
//   of quotes is no item, and an empty item arises only at the end of the
//   line (from a lone opening quote).
// A NUL ends the line.
template <typename Char>
std::vector<std::basic_string<Char>> SplitCommandLine(
    std::basic_string_view<Char> line);

}  // namespace ferrix
