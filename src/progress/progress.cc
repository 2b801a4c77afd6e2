#include "progress/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "run/run_state.h"
#include "run/status_line.h"

namespace ferrix {
namespace {

// A transfer that ends within this time shows nothing.
constexpr std::int64_t kQuietMs = 1000;
// The least time between two lines: redrawn on a terminal, written
// elsewhere, where every line stays.
constexpr std::int64_t kRedrawMs = 250;
constexpr std::int64_t kLineMs = 5000;

// Seconds as m:ss, or h:mm:ss from an hour on.
std::string Duration(std::int64_t seconds) {
  char text[32];
  if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld",
                  static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld",
                  static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

// Bytes in the largest binary unit that keeps the figure at 1 or more, with
// one decimal, cut like the rate: "512 B", "4.0 MiB".
std::string Size(std::int64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
    return text;
  }
  std::int64_t unit = 1024;
  int index = 0;
  while (index < 4 && bytes / 1024 >= unit) {
    unit *= 1024;
    ++index;
  }
  std::int64_t tenths = bytes / (unit / 1024) * 10 / 1024;
  std::snprintf(text, sizeof text, "%lld.%lld %s",
                static_cast<long long>(tenths / 10),
                static_cast<long long>(tenths % 10), kUnits[index]);
  return text;
}

// Bytes a second, in the units of the sizes: "999 B/s", "2.0 MiB/s".
std::string Rate(std::int64_t bytes_per_second) {
  return Size(bytes_per_second) + "/s";
}

// The share of `total` that `done` is, cut: "25%", or with `decimals` "25.00%",
// but "100%" once all is done. "?%" when the total is unknown.
std::string Percent(std::int64_t done, std::int64_t total, bool decimals) {
  if (total < 0) return "?%";
  if (total == 0 || done >= total) return "100%";
  if (!decimals) return std::to_string(done * 100 / total) + "%";
  // In floating point: done times 10000 outgrows 64 bits on a large disk.
  // What is not all done never shows as 100.00%.
  auto hundredths = std::min<std::int64_t>(
      static_cast<std::int64_t>(static_cast<double>(done) * 10000 /
                                static_cast<double>(total)),
      9999);
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld%%",
                static_cast<long long>(hundredths / 100),
                static_cast<long long>(hundredths % 100));
  return text;
}

// Seconds with a tenth below a minute ("0.4 s"), then as Duration.
std::string SummaryDuration(std::int64_t ms) {
  if (ms >= 60000) return Duration(ms / 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%lld s",
                static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000 / 100));
  return text;
}

// The bytes of this run a second.
std::int64_t RunRate(const ProgressFigures& figures) {
  std::int64_t run_done = figures.done - figures.done_before;
  return figures.elapsed_ms > 0 ? run_done * 1000 / figures.elapsed_ms : 0;
}

// A field of the line in its full and its short form, and its rank: where
// the line must lose fields, the lowest rank goes first.
struct Field {
  std::string full, brief;
  int rank;
};

// The ranks, lowest first. What a user watches stays longest: the time left,
// and in a rescue the bytes found bad and the phase. The percentage outlasts
// them all.
enum Rank { kBar, kElapsed, kRate, kRescued, kAmount, kPhase, kBad, kLeft };

// A line: its fields in the order shown, the phase (when there is one)
// leading, then the amount with the percentage behind it. The percentage
// takes the amount's place when that is left out. Of an unknown total there
// is no percentage.
struct Line {
  std::vector<Field> fields;
  std::string percent;

  // The text with the fields of at least rank `least`, in full or short
  // forms.
  std::string Text(int least, bool brief) const {
    std::string lead, rest, bar;
    bool percent_shown = false;
    for (const Field& field : fields) {
      bool kept = field.rank >= least;
      const std::string& form = brief ? field.brief : field.full;
      if (field.rank == kPhase) {
        if (kept) lead = form + ": ";
        continue;
      }
      if (field.rank == kBar) {
        if (kept) bar = " " + form;
        continue;
      }
      std::string piece;
      if (field.rank == kAmount) {
        piece = kept && !percent.empty() ? form + " (" + percent + ")"
                : kept                   ? form
                                         : percent;
        percent_shown = true;
        if (piece.empty()) continue;
      } else if (kept) {
        piece = form;
      } else {
        continue;
      }
      rest += (rest.empty() ? "" : ", ") + piece;
    }
    if (!percent_shown && !percent.empty()) {
      rest = percent + (rest.empty() ? "" : ", ") + rest;
    }
    return lead + rest + bar;
  }
};

}  // namespace

std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ProgressPace::ProgressPace(std::int64_t total, bool rescue, ProgressClock clock)
    : clock_(std::move(clock)),
      start_ms_(clock_()),
      total_(total),
      rescue_(rescue),
      phase_(rescue ? "copying" : "") {}

void ProgressPace::SetDoneBefore(std::int64_t bytes) {
  done_before_ = bytes;
  last_done_ = bytes;
  phase_start_done_ = bytes;
}

void ProgressPace::SetPhase(std::string_view phase) {
  phase_ = phase;
  phase_start_done_ = last_done_;
  phase_start_ms_ = ElapsedMs();
}

std::optional<ProgressFigures> ProgressPace::Next(std::int64_t done,
                                                  std::int64_t unreadable,
                                                  bool redrawn) {
  last_done_ = done;
  std::int64_t elapsed_ms = ElapsedMs();
  if (!ProgressDue(elapsed_ms, last_shown_ms_, redrawn)) return std::nullopt;
  last_shown_ms_ = elapsed_ms;
  return Figures(done, unreadable, elapsed_ms);
}

std::optional<ProgressFigures> ProgressPace::Final(std::int64_t done,
                                                   std::int64_t unreadable) {
  last_done_ = done;
  std::int64_t elapsed_ms = ElapsedMs();
  if (elapsed_ms < kQuietMs) return std::nullopt;
  last_shown_ms_ = elapsed_ms;
  return Figures(done, unreadable, elapsed_ms);
}

ProgressFigures ProgressPace::Summary(std::int64_t done,
                                      std::int64_t unreadable) {
  last_done_ = done;
  return Figures(done, unreadable, ElapsedMs());
}

ProgressFigures ProgressPace::Figures(std::int64_t done,
                                      std::int64_t unreadable,
                                      std::int64_t elapsed_ms) {
  ProgressFigures figures;
  figures.done = done;
  figures.total = total_;
  figures.elapsed_ms = elapsed_ms;
  figures.done_before = done_before_;
  figures.phase = phase_;
  if (rescue_) {
    figures.rescue = true;
    figures.unreadable = unreadable;
    figures.pace_done = done - phase_start_done_;
    figures.pace_ms = elapsed_ms - phase_start_ms_;
  }
  return figures;
}

namespace {

// A line as shown: the bar only on a terminal, where the line is redrawn
// in place; lines written elsewhere stay as they were.
void ShowLine(ProgressFigures& figures, const ProgressSlices& slices) {
  if (slices && StatusOnTerminal()) figures.slices = slices();
  ShowStatus(ProgressText(figures, StatusWidth()));
}

}  // namespace

void ShowProgress(ProgressPace& pace, std::int64_t done,
                  std::int64_t unreadable, const ProgressSlices& slices) {
  if (!run.progress) return;
  if (auto figures = pace.Next(done, unreadable, StatusOnTerminal())) {
    ShowLine(*figures, slices);
  }
}

void EndProgress(ProgressPace& pace, std::int64_t done, std::int64_t unreadable,
                 const ProgressSlices& slices) {
  if (!run.progress) return;
  if (auto figures = pace.Final(done, unreadable)) {
    ShowLine(*figures, slices);
    EndStatus();
  }
}

void SummarizeTransfer(ProgressPace& pace, std::int64_t done,
                       std::int64_t unreadable, const ProgressSlices& slices) {
  if (!run.progress) return;
  EndProgress(pace, done, unreadable, slices);
  WriteNote(SummaryText(pace.Summary(done, unreadable)));
}

std::string SummaryText(const ProgressFigures& figures) {
  std::string text;
  if (figures.rescue) {
    text = "rescued " + std::to_string(figures.done - figures.unreadable);
    if (figures.total >= 0) text += " of " + std::to_string(figures.total);
  } else {
    text = "copied " + std::to_string(figures.done);
  }
  text += " bytes in " + SummaryDuration(figures.elapsed_ms);
  if (figures.elapsed_ms > 0) text += ", " + Rate(RunRate(figures));
  if (figures.rescue) {
    text += "; " + std::to_string(figures.unreadable) + " bad";
    if (figures.total >= 0) {
      text += ", " +
              std::to_string(
                  std::max<std::int64_t>(figures.total - figures.done, 0)) +
              " untried";
    }
  }
  return text;
}

std::string ProgressText(const ProgressFigures& figures, std::size_t width) {
  // Only this run's bytes tell its pace.
  std::int64_t run_done = figures.done - figures.done_before;
  std::int64_t rate = RunRate(figures);
  bool paced = figures.pace_ms > 0;
  std::int64_t pace_done = paced ? figures.pace_done : run_done;
  std::int64_t pace_ms = paced ? figures.pace_ms : figures.elapsed_ms;
  // A source whose size is unknown is copied up to its end, wherever that
  // lies: no total, no share of it, no time left.
  bool known = figures.total >= 0;
  std::string left = "--:--";
  if (known && pace_done > 0) {
    // In floating point: bytes times milliseconds outgrow 64 bits on a
    // day-long rescue of a large disk.
    double rest = static_cast<double>(
        std::max<std::int64_t>(figures.total - figures.done, 0));
    left = Duration(
        static_cast<std::int64_t>(rest * static_cast<double>(pace_ms) /
                                  static_cast<double>(pace_done) / 1000));
  }
  Line line;
  if (known)
    line.percent = Percent(figures.done, figures.total, figures.rescue);
  if (!figures.phase.empty()) {
    line.fields.push_back({figures.phase, figures.phase, kPhase});
  }
  if (known) {
    line.fields.push_back({std::to_string(figures.done) + " of " +
                               std::to_string(figures.total) + " bytes",
                           Size(figures.done) + " of " + Size(figures.total),
                           kAmount});
  } else {
    line.fields.push_back(
        {std::to_string(figures.done) + " bytes", Size(figures.done), kAmount});
  }
  if (figures.rescue) {
    std::int64_t rescued = figures.done - figures.unreadable;
    line.fields.push_back({std::to_string(rescued) + " rescued",
                           Size(rescued) + " rescued", kRescued});
    line.fields.push_back({std::to_string(figures.unreadable) + " bad",
                           Size(figures.unreadable) + " bad", kBad});
  }
  std::string elapsed = Duration(figures.elapsed_ms / 1000) + " elapsed";
  line.fields.push_back({Rate(rate), Rate(rate), kRate});
  line.fields.push_back({elapsed, elapsed, kElapsed});
  if (known) line.fields.push_back({left + " left", left + " left", kLeft});
  if (!figures.slices.empty()) {
    std::string bar = "[" + figures.slices + "]";
    line.fields.push_back({bar, bar, kBar});
  }
  // The bar goes first, before the sizes are shortened.
  std::string whole = line.Text(kBar, false);
  if (width == 0 || whole.size() <= width) return whole;
  for (bool brief : {false, true}) {
    std::string text = line.Text(kElapsed, brief);
    if (text.size() <= width) return text;
  }
  for (int least = kElapsed + 1; least <= kLeft + 1; ++least) {
    std::string text = line.Text(least, true);
    if (text.size() <= width) return text;
  }
  return (known ? line.percent : Size(figures.done)).substr(0, width);
}

bool ProgressDue(std::int64_t elapsed_ms, std::int64_t last_ms, bool redrawn) {
  if (elapsed_ms < kQuietMs) return false;
  if (last_ms < 0) return true;
  return elapsed_ms - last_ms >= (redrawn ? kRedrawMs : kLineMs);
}

}  // namespace ferrix
