// Going on past unreadable sectors of the source (-rescue), so that a
// damaged medium gives up every byte it still can, each at its own place in
// the destination, and a later pass can fill in what this one could not.
#pragma once

#include <cstdint>

namespace ferrix {

// Copies what can be read of the `count` bytes at `source_at` whose read has
// just failed, into the destination at `dest_at`. The block is read once
// more, then sector by sector; each sector is read at most once more on its
// own. A sector that stays unreadable is noted; its place in the
// destination keeps the bytes that stood there before the run, and is
// filled with zero bytes beyond them. Leaves both files positioned behind
// the bytes handled and returns their number: `count`, or fewer when the
// source ends sooner.
int RescueBlock(std::int64_t source_at, std::int64_t dest_at, int count);

// The number of unreadable bytes noted so far.
std::int64_t UnreadableBytes();

// Prints a warning line for each unreadable range, in order, and then, when
// there was any, ends the run with an error line that gives their total.
// Returns when every byte could be read.
void ReportUnreadable();

}  // namespace ferrix
