#include "copy/progress.h"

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

// Bytes a second, with one decimal in the largest decimal unit that keeps
// the figure at 1 or more.
std::string Rate(std::int64_t bytes_per_second) {
  static const char* const kUnits[] = {"kB/s", "MB/s", "GB/s", "TB/s"};
  char text[32];
  if (bytes_per_second < 1000) {
    std::snprintf(text, sizeof text, "%lld B/s",
                  static_cast<long long>(bytes_per_second));
    return text;
  }
  std::int64_t unit = 1000;
  int index = 0;
  while (index < 3 && bytes_per_second >= unit * 1000) {
    unit *= 1000;
    ++index;
  }
  std::int64_t tenths = bytes_per_second * 10 / unit;
  std::snprintf(text, sizeof text, "%lld.%lld %s",
                static_cast<long long>(tenths / 10),
                static_cast<long long>(tenths % 10), kUnits[index]);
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

// A field of the line in its full and its short form.
struct Field {
  std::string full, brief;
};

// The fields of a line. The phase (when there is one) leads and the amount
// follows, with the percentage behind it; the rest come after. Fields are
// dropped from the right, the percentage last of all.
struct Line {
  std::vector<Field> fields;  // the phase, the amount, then the rest
  bool has_phase = false;
  std::string percent;

  // The text with the first `kept` fields, in full or short forms.
  std::string Text(std::size_t kept, bool brief) const {
    std::string text;
    std::size_t amount = has_phase ? 1 : 0;
    for (std::size_t i = 0; i < kept; ++i) {
      const std::string& form = brief ? fields[i].brief : fields[i].full;
      if (i == 0) {
        text = form;
      } else {
        text += (i == 1 && has_phase ? ": " : ", ") + form;
      }
      if (i == amount) text += " (" + percent + ")";
    }
    if (kept <= amount) {
      text += (kept > 0 ? ": " : "") + percent;
    }
    return text;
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
      rescue_(rescue) {}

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

ProgressFigures ProgressPace::Figures(std::int64_t done,
                                      std::int64_t unreadable,
                                      std::int64_t elapsed_ms) {
  ProgressFigures figures;
  figures.done = done;
  figures.total = total_;
  figures.elapsed_ms = elapsed_ms;
  figures.done_before = done_before_;
  if (rescue_) {
    figures.rescue = true;
    figures.phase = phase_;
    figures.unreadable = unreadable;
    figures.pace_done = done - phase_start_done_;
    figures.pace_ms = elapsed_ms - phase_start_ms_;
  }
  return figures;
}

void ShowProgress(ProgressPace& pace, std::int64_t done,
                  std::int64_t unreadable) {
  if (!run.progress) return;
  if (auto figures = pace.Next(done, unreadable, StatusOnTerminal())) {
    ShowStatus(ProgressText(*figures, StatusWidth()));
  }
}

void EndProgress(ProgressPace& pace, std::int64_t done,
                 std::int64_t unreadable) {
  if (!run.progress) return;
  if (auto figures = pace.Final(done, unreadable)) {
    ShowStatus(ProgressText(*figures, StatusWidth()));
    EndStatus();
  }
}

std::string ProgressText(const ProgressFigures& figures, std::size_t width) {
  std::int64_t percent =
      figures.total > 0 ? figures.done * 100 / figures.total : 100;
  // Only this run's bytes tell its pace.
  std::int64_t run_done = figures.done - figures.done_before;
  std::int64_t rate =
      figures.elapsed_ms > 0 ? run_done * 1000 / figures.elapsed_ms : 0;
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
  line.percent = known ? std::to_string(percent) + "%" : "?%";
  if (figures.rescue) {
    line.has_phase = true;
    line.fields.push_back({figures.phase, figures.phase});
  }
  if (known) {
    line.fields.push_back({std::to_string(figures.done) + " of " +
                               std::to_string(figures.total) + " bytes",
                           Size(figures.done) + " of " + Size(figures.total)});
  } else {
    line.fields.push_back(
        {std::to_string(figures.done) + " bytes", Size(figures.done)});
  }
  Field rate_field = {Rate(rate), Rate(rate)};
  Field elapsed = {Duration(figures.elapsed_ms / 1000) + " elapsed",
                   Duration(figures.elapsed_ms / 1000) + " elapsed"};
  Field left_field = {left + " left", left + " left"};
  if (figures.rescue) {
    std::int64_t rescued = figures.done - figures.unreadable;
    line.fields.push_back(
        {std::to_string(rescued) + " rescued", Size(rescued) + " rescued"});
    line.fields.push_back({std::to_string(figures.unreadable) + " bad",
                           Size(figures.unreadable) + " bad"});
    // What a rescue's user waits for comes before what only informs.
    line.fields.insert(line.fields.end(), {left_field, rate_field, elapsed});
  } else {
    line.fields.insert(line.fields.end(), {rate_field, elapsed, left_field});
  }
  std::size_t all = line.fields.size();
  if (width == 0) return line.Text(all, false);
  for (bool brief : {false, true}) {
    std::string text = line.Text(all, brief);
    if (text.size() <= width) return text;
  }
  for (std::size_t kept = all; kept-- > 0;) {
    std::string text = line.Text(kept, true);
    if (text.size() <= width) return text;
  }
  return line.percent.substr(0, width);
}

bool ProgressDue(std::int64_t elapsed_ms, std::int64_t last_ms, bool redrawn) {
  if (elapsed_ms < kQuietMs) return false;
  if (last_ms < 0) return true;
  return elapsed_ms - last_ms >= (redrawn ? kRedrawMs : kLineMs);
}

}  // namespace ferrix
