// The progress of the transfer on standard error (-progress): bytes done of
// the total, percent, rate, elapsed and remaining time; with -rescue also the
// phase of the rescue and the bytes rescued and found bad so far. On a
// terminal the line is redrawn at most four times a second and never wider
// than the terminal; elsewhere a line is written at most every five seconds.
// Nothing at all appears for a transfer that ends within its first second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrix {

// Starts the clock for a transfer of `total` bytes; -1 when the source is
// copied up to an end that is not known beforehand. `done_before` of them
// were done by an earlier run (a rescue that goes on from its map): they
// count in the amount done, not in the rate or the time left.
void StartProgress(std::int64_t total, std::int64_t done_before = 0);

// Names the phase of the rescue now running ("copying", "trimming",
// "scraping", "retrying"), shown from the next line on. A rescue starts in
// "copying".
void SetProgressPhase(std::string_view phase);

// Shows that `done` bytes are through, when a line is due. Cheap enough for
// every read: without -progress it does nothing, with it it reads the clock
// once. During a rescue `done` counts the bytes whose fate is settled, read
// or found unreadable, and `unreadable` those of them found unreadable.
void ShowProgress(std::int64_t done, std::int64_t unreadable = 0);

// Shows the final line after `done` bytes, unless the transfer ended within
// its first second.
void EndProgress(std::int64_t done, std::int64_t unreadable = 0);

// What a line shows.
struct ProgressFigures {
  std::int64_t done = 0;
  std::int64_t total = 0;
  // Of `done`, the bytes done before this run, which the rate leaves out.
  std::int64_t done_before = 0;
  std::int64_t elapsed_ms = 0;
  // Shown only with -rescue: the phase, and of `done` the bytes that could
  // not be read.
  bool rescue = false;
  std::string phase;
  std::int64_t unreadable = 0;
  // The time left is told at the pace of these bytes done in these
  // milliseconds when given (a rescue's phase: its phases go at paces of
  // their own), else at the pace of the whole transfer in this run.
  std::int64_t pace_done = 0;
  std::int64_t pace_ms = 0;
};

// The text of a progress line, such as "4194304 of 16777216 bytes (25%),
// 2.0 MB/s, 0:02 elapsed, 0:06 left", or during a rescue "scraping: 4194304
// of 16777216 bytes (25%), 4193792 rescued, 512 bad, 0:06 left, 2.0 MB/s,
// 0:02 elapsed". A `width` of 0 sets no limit. Otherwise the text holds at
// most `width` characters: sizes are shortened to binary units (4.0 MiB) if
// need be, then fields are dropped from the right, the percentage last.
std::string ProgressText(const ProgressFigures& figures, std::size_t width);

// True when a line is due `elapsed_ms` into the transfer, the last one having
// been shown at `last_ms` (negative when none has), on a terminal where the
// line is redrawn or elsewhere.
bool ProgressDue(std::int64_t elapsed_ms, std::int64_t last_ms, bool redrawn);

}  // namespace ferrix
