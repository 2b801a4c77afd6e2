// The progress of the transfer on standard error (-progress): bytes done of
// the total, percent, rate, elapsed and remaining time, and with -rescue the
// unreadable bytes so far. On a terminal the line is redrawn at most four
// times a second, elsewhere a line is written at most every five seconds;
// nothing at all appears for a transfer that ends within its first second.
#pragma once

#include <cstdint>
#include <string>

namespace ferrix {

// Starts the clock for a transfer of `total` bytes.
void StartProgress(std::int64_t total);

// Shows that `done` bytes are through, when a line is due. Cheap enough for
// every block: without -progress it does nothing, with it it reads the
// clock once.
void ShowProgress(std::int64_t done);

// Shows the final line after `done` bytes, unless the transfer ended within
// its first second.
void EndProgress(std::int64_t done);

// What a line shows.
struct ProgressFigures {
  std::int64_t done = 0;
  std::int64_t total = 0;
  std::int64_t elapsed_ms = 0;
  // Shown only with -rescue.
  bool rescue = false;
  std::int64_t unreadable = 0;
};

// The text of a progress line, such as "4194304 of 16777216 bytes (25%),
// 2.0 MB/s, 0:02 elapsed, 0:06 left".
std::string ProgressText(const ProgressFigures& figures);

// True when a line is due `elapsed_ms` into the transfer, the last one having
// been shown at `last_ms` (negative when none has), on a terminal where the
// line is redrawn or elsewhere.
bool ProgressDue(std::int64_t elapsed_ms, std::int64_t last_ms, bool redrawn);

}  // namespace ferrix
