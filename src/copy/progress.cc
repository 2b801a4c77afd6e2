#include "copy/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "copy/rescue.h"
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
std::int64_t last_shown_ms = -1;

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
  figures.unreadable = UnreadableBytes();
  ShowStatus(ProgressText(figures));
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

}  // namespace

void StartProgress(std::int64_t total) {
  if (!run.progress) return;
  start = std::chrono::steady_clock::now();
  total_bytes = total;
}

void ShowProgress(std::int64_t done) {
  if (!run.progress) return;
  std::int64_t elapsed_ms = ElapsedMs();
  if (ProgressDue(elapsed_ms, last_shown_ms, StatusRedrawn())) {
    Show(done, elapsed_ms);
  }
}

void EndProgress(std::int64_t done) {
  if (!run.progress) return;
  std::int64_t elapsed_ms = ElapsedMs();
  if (elapsed_ms < kQuietMs) return;
  Show(done, elapsed_ms);
  EndStatus();
}

std::string ProgressText(const ProgressFigures& figures) {
  std::int64_t percent =
      figures.total > 0 ? figures.done * 100 / figures.total : 100;
  std::int64_t rate =
      figures.elapsed_ms > 0 ? figures.done * 1000 / figures.elapsed_ms : 0;
  std::string left = "--:--";
  if (figures.done > 0) {
    // In floating point: bytes times milliseconds outgrow 64 bits on a
    // day-long rescue of a large disk.
    double rest = static_cast<double>(
        std::max<std::int64_t>(figures.total - figures.done, 0));
    left = Duration(static_cast<std::int64_t>(
        rest * static_cast<double>(figures.elapsed_ms) /
        static_cast<double>(figures.done) / 1000));
  }
  std::string text =
      std::to_string(figures.done) + " of " + std::to_string(figures.total) +
      " bytes (" + std::to_string(percent) + "%), " + Rate(rate) + ", " +
      Duration(figures.elapsed_ms / 1000) + " elapsed, " + left + " left";
  if (figures.rescue) {
    text += ", " + std::to_string(figures.unreadable) + " unreadable";
  }
  return text;
}

bool ProgressDue(std::int64_t elapsed_ms, std::int64_t last_ms, bool redrawn) {
  if (elapsed_ms < kQuietMs) return false;
  if (last_ms < 0) return true;
  return elapsed_ms - last_ms >= (redrawn ? kRedrawMs : kLineMs);
}

}  // namespace ferrix
