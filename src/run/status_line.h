// A line of status on standard error, apart from the program's messages on
// standard output, whose lines stay exactly as they are. On a terminal the
// status is redrawn in place; anywhere else each status is a line of its
// own. A failing standard error is ignored: the status never changes a run.
#pragma once

#include <cstddef>
#include <string_view>

namespace ferrix {

// True when standard error is a terminal, where the status is redrawn.
bool StatusOnTerminal();

// The most characters a status may hold: on a terminal one less than its
// width as it is now, so that the line never wraps; 0, for no limit, where
// standard error is no terminal.
std::size_t StatusWidth();

// Shows `text` as the status: on a terminal over the one shown before, with
// no line end; elsewhere as a line ended by CR LF. The caller fits the text
// to StatusWidth().
void ShowStatus(std::string_view text);

// Writes "ferrix: " and `text`, its control bytes shown as '?', as a line of
// its own ended by CR LF on standard error, below a status that stands on
// the terminal: a word for the user that standard output does not carry.
void WriteNote(std::string_view text);

// Ends a status that stands redrawn on the terminal, so that whatever comes
// next starts on a line of its own. Does nothing when none stands.
void EndStatus();

}  // namespace ferrix
