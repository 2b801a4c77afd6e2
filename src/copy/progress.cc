#include "copy/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

std::chrono::steady_clock::time_point start;
std::int64_t total_bytes = 0;
std::int64_t done_before_run = 0;
std::int64_t unreadable_bytes = 0;
std::int64_t last_shown_ms = -1;
std::string phase = "copying";
// The bytes done so far, and where the rescue's phase began.
std::int64_t last_done = 0;
std::int64_t phase_start_done = 0;
std::int64_t phase_start_ms = 0;

std::int64_t ElapsedMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - start)
      .count();
}

void Show(std::int64_t done, std::int64_t elapsed_ms) {
  ProgressFigures figures;
  figures.done = done;
  figures.total = total_bytes;
  figures.elapsed_ms = elapsed_ms;
  figures.rescue = run.rescue;
  figures.phase = phase;
  figures.done_before = done_before_run;
  figures.unreadable = unreadable_bytes;
  if (run.rescue) {
    figures.pace_done = done - phase_start_done;
    figures.pace_ms = elapsed_ms - phase_start_ms;
  }
  ShowStatus(ProgressText(figures, StatusWidth()));
  last_shown_ms = elapsed_ms;
}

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

void StartProgress(std::int64_t total, std::int64_t done_before) {
  if (!run.progress) return;
  start = std::chrono::steady_clock::now();
  total_bytes = total;
  done_before_run = done_before;
  last_done = done_before;
  phase_start_done = done_before;
}

void SetProgressPhase(std::string_view name) {
  phase = name;
  if (!run.progress) return;
  phase_start_done = last_done;
  phase_start_ms = ElapsedMs();
}

void ShowProgress(std::int64_t done, std::int64_t unreadable) {
  if (!run.progress) return;
  last_done = done;
  unreadable_bytes = unreadable;
  std::int64_t elapsed_ms = ElapsedMs();
  if (ProgressDue(elapsed_ms, last_shown_ms, StatusOnTerminal())) {
    Show(done, elapsed_ms);
  }
}

void EndProgress(std::int64_t done, std::int64_t unreadable) {
  if (!run.progress) return;
  unreadable_bytes = unreadable;
  std::int64_t elapsed_ms = ElapsedMs();
  if (elapsed_ms < kQuietMs) return;
  Show(done, elapsed_ms);
  EndStatus();
}

std::string ProgressText(const ProgressFigures& figures, std::size_t width) {
  std::int64_t percent =
      figures.total > 0 ? figures.done * 100 / figures.total : 100;
  std::int64_t done_now = figures.done - figures.done_before;
  std::int64_t rate =
      figures.elapsed_ms > 0 ? done_now * 1000 / figures.elapsed_ms : 0;
  bool paced = figures.pace_ms > 0;
  std::int64_t pace_done = paced ? figures.pace_done : done_now;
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
