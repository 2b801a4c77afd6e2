// The rescue of a failing source (-rescue): the rescue engine reads the
// settled range, good data first, and the bytes it reads land each at its
// own place in the destination. An unreadable byte leaves what the
// destination held there before the run, and a zero byte where it held
// nothing. With -map the state of every byte of the source is kept in a
// map file, so that a later run reads only what is not done.
#pragma once

#include <cstdint>

#include "rescue/medium.h"

namespace ferrix {

class DigestLog;

// Reads the map that -map names for a source of `source_size` bytes, before
// anything is written, and writes it back at once. A map that cannot be
// read, is malformed, does not fit the source or cannot be written ends the
// run; a missing or empty one stands for a rescue not begun.
void LoadRescueMap(std::int64_t source_size);

// Rescues the settled range of the source, read from `medium`, into the
// placed destination, telling `written` of every rescued byte written,
// unless it is null.
void RescueTransfer(Medium& medium, DigestLog* written);

// After a rescue, writes its map and prints a warning for each unreadable
// range, in order; then ends the run with an error line when bytes stayed
// unreadable, when a stop was requested, or when the source ended early.
// Returns when every byte was copied, and at once when no rescue ran.
void ReportUnreadable();

}  // namespace ferrix
