// The progress of the transfer on standard error (-progress): bytes done of
// the total, percent, rate, elapsed and remaining time; with -rescue also the
// phase of the rescue and the bytes rescued and found bad so far. On a
// terminal the line is redrawn at most four times a second and never wider
// than the terminal; elsewhere a line is written at most every five seconds.
// No line appears for a transfer that ends within its first second; its
// summary does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ferrix {

// What a line shows.
struct ProgressFigures {
  std::int64_t done = 0;
  std::int64_t total = 0;
  std::int64_t elapsed_ms = 0;
  // Of `done`, the bytes settled before this run (a resumed rescue): shown
  // as done, but left out of the rate and the time left.
  std::int64_t done_before = 0;
  // The phase, shown first when named; with `rescue`, of `done` the bytes
  // that could not be read.
  bool rescue = false;
  std::string phase;
  std::int64_t unreadable = 0;
  // The time left is told at the pace of these bytes done in these
  // milliseconds when given (a rescue's phase: its phases go at paces of
  // their own), else at the pace of the whole run.
  std::int64_t pace_done = 0;
  std::int64_t pace_ms = 0;
  // The map in a few slices of the range, each the character of the worst
  // state in it ("++-+??"), shown last as a bar where it fits; empty for
  // none.
  std::string slices;
};

// The text of a progress line, such as "4194304 of 16777216 bytes (25%),
// 2.0 MiB/s, 0:02 elapsed, 0:06 left", or during a rescue "scraping: 4194304
// of 16777216 bytes (25.00%), 4193792 rescued, 512 bad, 2.0 MiB/s, 0:02
// elapsed, 0:06 left", with the slices of the map behind as a bar
// "[++-+??]". A rescue's share of the range settled has two decimals, so
// that it moves while a small bad area of a large disk is trimmed and
// scraped; a share is cut, never rounded up to what is not done.
// A `width` of 0 sets no limit. Otherwise the text holds at most `width`
// characters: the bar is left out first, then sizes are shortened to binary
// units (4.0 MiB) if need be, then more fields are left out, the least
// watched first: the time elapsed, the rate, the bytes rescued, the amount,
// the phase, the bad bytes, the time left; the percentage stays to the last.
std::string ProgressText(const ProgressFigures& figures, std::size_t width);

// The summary of a transfer that ran its course, such as "copied 16777216
// bytes in 8.0 s, 2.0 MiB/s", or of a rescue "rescued 16776704 of 16777216
// bytes in 8.0 s, 2.0 MiB/s; 512 bad, 0 untried". The time is in seconds
// with a tenth below a minute, as the progress line has it from there on;
// the rate is of this run's bytes, and is left out when no time passed.
std::string SummaryText(const ProgressFigures& figures);

// True when a line is due `elapsed_ms` into the transfer, the last one having
// been shown at `last_ms` (negative when none has), on a terminal where the
// line is redrawn or elsewhere.
bool ProgressDue(std::int64_t elapsed_ms, std::int64_t last_ms, bool redrawn);

// A clock of milliseconds from some fixed point, never going back.
using ProgressClock = std::function<std::int64_t()>;

// The system's steady clock in milliseconds.
std::int64_t SteadyMilliseconds();

// What the progress of one transfer remembers between its lines: when it
// began, the bytes done before this run, the rescue's phase with where and
// when it began, and when the last line was shown. The caller owns it and
// hands in the clock.
class ProgressPace {
 public:
  // Starts the clock for a transfer of `total` bytes; -1 when the source is
  // copied up to an end that is not known beforehand. A `rescue` names its
  // phase, starting in "copying", and counts unreadable bytes.
  ProgressPace(std::int64_t total, bool rescue, ProgressClock clock);

  // Tells that `bytes` of the total were settled before this run began (a
  // resumed rescue): they count as done, but not in the rate or the time
  // left. Called before the first line.
  void SetDoneBefore(std::int64_t bytes);

  // Names the rescue's phase now running ("copying", "trimming", "scraping",
  // "retrying"); the time left is told at the pace of the phase from here.
  // Another transfer named so shows the name, as the read-back of -verify
  // shows "verifying".
  void SetPhase(std::string_view phase);

  // Takes note that `done` bytes are through, `unreadable` of them found
  // bad, and returns what the line shows when one is due, on a terminal
  // where the line is redrawn or elsewhere; nothing when none is due.
  std::optional<ProgressFigures> Next(std::int64_t done,
                                      std::int64_t unreadable, bool redrawn);

  // What the final line after `done` bytes shows; nothing when the transfer
  // ended within its first second.
  std::optional<ProgressFigures> Final(std::int64_t done,
                                       std::int64_t unreadable);

  // What the summary of the transfer after `done` bytes says, however
  // short it was.
  ProgressFigures Summary(std::int64_t done, std::int64_t unreadable);

 private:
  std::int64_t ElapsedMs() const { return clock_() - start_ms_; }
  ProgressFigures Figures(std::int64_t done, std::int64_t unreadable,
                          std::int64_t elapsed_ms);

  ProgressClock clock_;
  std::int64_t start_ms_;
  std::int64_t total_;
  bool rescue_;
  std::string phase_;
  std::int64_t done_before_ = 0;
  // The bytes done at the last call, and where and when the phase began.
  std::int64_t last_done_ = 0;
  std::int64_t phase_start_done_ = 0;
  std::int64_t phase_start_ms_ = 0;
  // When the last line was shown; negative before the first.
  std::int64_t last_shown_ms_ = -1;
};

// The slices of the map for a line's bar, asked only when a line is shown;
// none where the transfer has no map.
using ProgressSlices = std::function<std::string()>;

// With -progress, shows a line on standard error when `pace` has one due
// after `done` bytes (`unreadable` of them bad), on a terminal with the bar
// of `slices`. Cheap enough for every read: without -progress it does
// nothing.
void ShowProgress(ProgressPace& pace, std::int64_t done,
                  std::int64_t unreadable = 0,
                  const ProgressSlices& slices = nullptr);

// With -progress, shows the final line after `done` bytes, unless the
// transfer ended within its first second.
void EndProgress(ProgressPace& pace, std::int64_t done,
                 std::int64_t unreadable = 0,
                 const ProgressSlices& slices = nullptr);

// With -progress, ends the progress of a copy or a rescue that ran its
// course, as EndProgress does, then says on standard error what it did: a
// line of its own, behind "ferrix: ", also after a transfer too short for a
// line of progress.
void SummarizeTransfer(ProgressPace& pace, std::int64_t done,
                       std::int64_t unreadable = 0,
                       const ProgressSlices& slices = nullptr);

}  // namespace ferrix
