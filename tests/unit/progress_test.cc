#include "progress/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ferrix {
namespace {

struct TextCase {
  ProgressFigures figures;
  std::string text;
};

ProgressFigures Figures(std::int64_t done, std::int64_t total,
                        std::int64_t elapsed_ms) {
  ProgressFigures figures;
  figures.done = done;
  figures.total = total;
  figures.elapsed_ms = elapsed_ms;
  return figures;
}

ProgressFigures Rescuing(ProgressFigures figures, const char* phase,
                         std::int64_t unreadable) {
  figures.rescue = true;
  figures.phase = phase;
  figures.unreadable = unreadable;
  return figures;
}

ProgressFigures Paced(ProgressFigures figures, std::int64_t done,
                      std::int64_t ms) {
  figures.pace_done = done;
  figures.pace_ms = ms;
  return figures;
}

const TextCase kTexts[] = {
    {Figures(4194304, 16777216, 2000),
     "4194304 of 16777216 bytes (25%), 2.0 MiB/s, 0:02 elapsed, 0:06 left"},
    // Percent and rate are cut, never rounded up to what is not done.
    {Figures(999, 1000, 1000),
     "999 of 1000 bytes (99%), 999 B/s, 0:01 elapsed, 0:00 left"},
    {Figures(1999, 100000, 1000),
     "1999 of 100000 bytes (1%), 1.9 KiB/s, 0:01 elapsed, 0:49 left"},
    {Figures(1000, 1000, 1500),
     "1000 of 1000 bytes (100%), 666 B/s, 0:01 elapsed, 0:00 left"},
    // Nothing through yet: no estimate.
    {Figures(0, 5000, 1200),
     "0 of 5000 bytes (0%), 0 B/s, 0:01 elapsed, --:-- left"},
    // A source copied up to an end nobody knows beforehand.
    {Figures(4194304, -1, 2000),
     "4194304 bytes, 2.0 MiB/s, 0:02 elapsed"},
    // An hour and more shows hours.
    {Figures(1000000, 9000000, 3725000),
     "1000000 of 9000000 bytes (11%), 268 B/s, 1:02:05 elapsed, 8:16:40 left"},
    {Figures(3000000000LL, 4000000000LL, 2000),
     "3000000000 of 4000000000 bytes (75%), 1.3 GiB/s, 0:02 elapsed, "
     "0:00 left"},
    // A day-long rescue of a large disk, where bytes times milliseconds
    // outgrow 64 bits.
    {Figures(2000000000000LL, 4000000000000LL, 86400000),
     "2000000000000 of 4000000000000 bytes (50%), 22.0 MiB/s, 24:00:00 "
     "elapsed, 24:00:00 left"},
    // The rate's units are the sizes' powers of 1024, and each starts at
    // 1.0.
    {Figures(1048576, 2097152, 1000),
     "1048576 of 2097152 bytes (50%), 1.0 MiB/s, 0:01 elapsed, 0:01 left"},
    {Figures(1048575, 2097152, 1000),
     "1048575 of 2097152 bytes (49%), 1023.9 KiB/s, 0:01 elapsed, 0:01 left"},
    // A rescue names its phase and splits what is settled into rescued and
    // bad bytes; the other fields follow in the plain copy's order.
    {Rescuing(Figures(2097152, 4194304, 1000), "copying", 0),
     "copying: 2097152 of 4194304 bytes (50.00%), 2097152 rescued, 0 bad, "
     "2.0 MiB/s, 0:01 elapsed, 0:01 left"},
    {Rescuing(Figures(2097152, 4194304, 1000), "scraping", 1536),
     "scraping: 2097152 of 4194304 bytes (50.00%), 2095616 rescued, 1536 bad, "
     "2.0 MiB/s, 0:01 elapsed, 0:01 left"},
    // Scraping a bad area goes at a pace of its own, far below the copying
    // before it: the time left is told at the phase's pace, and not at all
    // before the phase has settled a byte.
    {Paced(Rescuing(Figures(15753216, 16777216, 2000), "scraping", 20480),
           20480, 1000),
     "scraping: 15753216 of 16777216 bytes (93.89%), 15732736 rescued, 20480 "
     "bad, 7.5 MiB/s, 0:02 elapsed, 0:50 left"},
    {Paced(Rescuing(Figures(15753216, 16777216, 2000), "scraping", 0), 0, 100),
     "scraping: 15753216 of 16777216 bytes (93.89%), 15753216 rescued, 0 bad, "
     "7.5 MiB/s, 0:02 elapsed, --:-- left"},
    // The last megabyte of a terabyte disk is scraped: the share settled
    // moves in hundredths, and never reads 100% before all is settled.
    {Rescuing(Figures(999999000000LL, 1000000000000LL, 1000), "scraping", 0),
     "scraping: 999999000000 of 1000000000000 bytes (99.99%), 999999000000 "
     "rescued, 0 bad, 931.3 GiB/s, 0:01 elapsed, 0:00 left"},
    {Rescuing(Figures(999899000000LL, 1000000000000LL, 1000), "scraping", 0),
     "scraping: 999899000000 of 1000000000000 bytes (99.98%), 999899000000 "
     "rescued, 0 bad, 931.2 GiB/s, 0:01 elapsed, 0:00 left"},
    {Rescuing(Figures(4096, 4096, 1000), "retrying", 512),
     "retrying: 4096 of 4096 bytes (100%), 3584 rescued, 512 bad, 4.0 KiB/s, "
     "0:01 elapsed, 0:00 left"},
    {Rescuing(Figures(4096, -1, 1000), "copying", 0),
     "copying: 4096 bytes, 4096 rescued, 0 bad, 4.0 KiB/s, 0:01 elapsed"},
};

TEST(ProgressText, Table) {
  for (const TextCase& c : kTexts) {
    // Without a limit the width changes nothing.
    EXPECT_EQ(ProgressText(c.figures, 0), c.text);
    EXPECT_EQ(ProgressText(c.figures, c.text.size()), c.text);
  }
}

ProgressFigures Resumed(ProgressFigures figures, std::int64_t done_before) {
  figures.done_before = done_before;
  return figures;
}

struct SummaryCase {
  ProgressFigures figures;
  std::string text;
};

const SummaryCase kSummaries[] = {
    // A copy too short for a line of progress is summed up all the same.
    {Figures(100000, 100000, 0), "copied 100000 bytes in 0.0 s"},
    {Figures(100000, 100000, 250), "copied 100000 bytes in 0.2 s, 390.6 KiB/s"},
    {Figures(16777216, 16777216, 8000),
     "copied 16777216 bytes in 8.0 s, 2.0 MiB/s"},
    // From a minute on, the time reads as the progress line's.
    {Figures(16777216, -1, 61500),
     "copied 16777216 bytes in 1:01, 266.4 KiB/s"},
    {Rescuing(Figures(16777216, 16777216, 8000), "scraping", 512),
     "rescued 16776704 of 16777216 bytes in 8.0 s, 2.0 MiB/s; 512 bad, 0 "
     "untried"},
    // A rescue that was stopped; one resumed, whose rate is of this run's
    // bytes; one of a source whose size nobody told.
    {Rescuing(Figures(1048576, 4194304, 2000), "copying", 0),
     "rescued 1048576 of 4194304 bytes in 2.0 s, 512.0 KiB/s; 0 bad, 3145728 "
     "untried"},
    {Resumed(Rescuing(Figures(4194304, 4194304, 1000), "trimming", 1024),
             3145728),
     "rescued 4193280 of 4194304 bytes in 1.0 s, 1.0 MiB/s; 1024 bad, 0 "
     "untried"},
    {Rescuing(Figures(4096, -1, 0), "copying", 0),
     "rescued 4096 bytes in 0.0 s; 0 bad"},
};

TEST(SummaryText, Table) {
  for (const SummaryCase& c : kSummaries) {
    EXPECT_EQ(SummaryText(c.figures), c.text);
  }
}

// A copy of 2 GiB, 52 MiB of it done; and a rescue of it in its scraping
// phase, 3 KiB of what is settled bad.
const ProgressFigures kCopy = Figures(54525952, 2147483648LL, 1000);
const ProgressFigures kRescue =
    Rescuing(Figures(54525952, 2147483648LL, 1000), "scraping", 3072);

ProgressFigures WithSlices(ProgressFigures figures, const char* slices) {
  figures.slices = slices;
  return figures;
}
const ProgressFigures kBarred = WithSlices(kRescue, "++-+??????");

struct FitCase {
  const ProgressFigures* figures;
  std::size_t width;
  std::string text;
};

const FitCase kFits[] = {
    // Each form at the width it needs and one less: the full form, then
    // short sizes, then fields left out, the least watched first: the time
    // elapsed, the rate, the bytes rescued, the amount, the phase, the bad
    // bytes, the time left, and the percentage last of all.
    {&kCopy, 70,
     "54525952 of 2147483648 bytes (2%), 52.0 MiB/s, 0:01 elapsed, 0:38 left"},
    {&kCopy, 69,
     "52.0 MiB of 2.0 GiB (2%), 52.0 MiB/s, 0:01 elapsed, 0:38 left"},
    {&kCopy, 61,
     "52.0 MiB of 2.0 GiB (2%), 52.0 MiB/s, 0:01 elapsed, 0:38 left"},
    {&kCopy, 60, "52.0 MiB of 2.0 GiB (2%), 52.0 MiB/s, 0:38 left"},
    {&kCopy, 47, "52.0 MiB of 2.0 GiB (2%), 52.0 MiB/s, 0:38 left"},
    {&kCopy, 46, "52.0 MiB of 2.0 GiB (2%), 0:38 left"},
    {&kCopy, 35, "52.0 MiB of 2.0 GiB (2%), 0:38 left"},
    {&kCopy, 34, "2%, 0:38 left"},
    {&kCopy, 13, "2%, 0:38 left"},
    {&kCopy, 12, "2%"},
    {&kCopy, 2, "2%"},
    {&kRescue, 111,
     "scraping: 54525952 of 2147483648 bytes (2.53%), 54522880 rescued, 3072 "
     "bad, "
     "52.0 MiB/s, 0:01 elapsed, 0:38 left"},
    {&kRescue, 110,
     "scraping: 52.0 MiB of 2.0 GiB (2.53%), 51.9 MiB rescued, 3.0 KiB bad, "
     "52.0 "
     "MiB/s, 0:01 elapsed, 0:38 left"},
    {&kRescue, 105,
     "scraping: 52.0 MiB of 2.0 GiB (2.53%), 51.9 MiB rescued, 3.0 KiB bad, "
     "52.0 "
     "MiB/s, 0:01 elapsed, 0:38 left"},
    {&kRescue, 104,
     "scraping: 52.0 MiB of 2.0 GiB (2.53%), 51.9 MiB rescued, 3.0 KiB bad, "
     "52.0 "
     "MiB/s, 0:38 left"},
    {&kRescue, 91,
     "scraping: 52.0 MiB of 2.0 GiB (2.53%), 51.9 MiB rescued, 3.0 KiB bad, "
     "52.0 "
     "MiB/s, 0:38 left"},
    {&kRescue, 90,
     "scraping: 52.0 MiB of 2.0 GiB (2.53%), 51.9 MiB rescued, 3.0 KiB bad, "
     "0:38 "
     "left"},
    {&kRescue, 79,
     "scraping: 52.0 MiB of 2.0 GiB (2.53%), 51.9 MiB rescued, 3.0 KiB bad, "
     "0:38 "
     "left"},
    {&kRescue, 78,
     "scraping: 52.0 MiB of 2.0 GiB (2.53%), 3.0 KiB bad, 0:38 left"},
    {&kRescue, 61,
     "scraping: 52.0 MiB of 2.0 GiB (2.53%), 3.0 KiB bad, 0:38 left"},
    {&kRescue, 60, "scraping: 2.53%, 3.0 KiB bad, 0:38 left"},
    {&kRescue, 39, "scraping: 2.53%, 3.0 KiB bad, 0:38 left"},
    {&kRescue, 38, "2.53%, 3.0 KiB bad, 0:38 left"},
    {&kRescue, 29, "2.53%, 3.0 KiB bad, 0:38 left"},
    {&kRescue, 28, "2.53%, 0:38 left"},
    {&kRescue, 16, "2.53%, 0:38 left"},
    {&kRescue, 15, "2.53%"},
    {&kRescue, 5, "2.53%"},
    {&kCopy, 1, "2"},
    // The bar of the map's slices stands last and goes first, before the
    // sizes are shortened.
    {&kBarred, 0,
     "scraping: 54525952 of 2147483648 bytes (2.53%), 54522880 rescued, 3072 "
     "bad, 52.0 MiB/s, 0:01 elapsed, 0:38 left [++-+??????]"},
    {&kBarred, 124,
     "scraping: 54525952 of 2147483648 bytes (2.53%), 54522880 rescued, 3072 "
     "bad, 52.0 MiB/s, 0:01 elapsed, 0:38 left [++-+??????]"},
    {&kBarred, 123,
     "scraping: 54525952 of 2147483648 bytes (2.53%), 54522880 rescued, 3072 "
     "bad, 52.0 MiB/s, 0:01 elapsed, 0:38 left"},
    {&kBarred, 110,
     "scraping: 52.0 MiB of 2.0 GiB (2.53%), 51.9 MiB rescued, 3.0 KiB bad, "
     "52.0 MiB/s, 0:01 elapsed, 0:38 left"},
    {&kBarred, 25, "2.53%, 0:38 left"},
};

TEST(ProgressText, FitsTheWidth) {
  for (const FitCase& c : kFits) {
    SCOPED_TRACE(testing::Message() << "width " << c.width);
    EXPECT_EQ(ProgressText(*c.figures, c.width), c.text);
  }
}

TEST(ProgressText, NeverWiderThanAskedAndKeepsThePercentageAndTheTimeLeft) {
  for (const ProgressFigures* figures : {&kCopy, &kRescue, &kBarred}) {
    std::size_t before = 0;
    for (std::size_t width = 20; width <= 130; ++width) {
      SCOPED_TRACE(testing::Message()
                   << "width " << width << " rescue " << figures->rescue);
      std::string text = ProgressText(*figures, width);
      EXPECT_LE(text.size(), width);
      const std::string percent = figures->rescue ? "2.53%" : "2%";
      EXPECT_NE(text.find(percent), std::string::npos) << text;
      // Whatever else shows, the time left does.
      if (text != percent) {
        EXPECT_NE(text.find("0:38 left"), std::string::npos) << text;
      }
      // A wider terminal never shows less.
      EXPECT_GE(text.size(), before) << text;
      before = text.size();
    }
  }
}

struct DueCase {
  std::int64_t elapsed_ms, last_ms;
  bool redrawn, due;
};

const DueCase kDue[] = {
    // elapsed last redrawn -> due
    {999, -1, true, false},      // nothing within the first second
    {999, -1, false, false},     //
    {1000, -1, true, true},      // then at once, on a terminal or not
    {1000, -1, false, true},     //
    {1249, 1000, true, false},   // a terminal: four times a second at most
    {1250, 1000, true, true},    //
    {1250, 1000, false, false},  // elsewhere: every five seconds at most
    {5999, 1000, false, false},  //
    {6000, 1000, false, true},   //
};

TEST(ProgressDue, Table) {
  for (const DueCase& c : kDue) {
    SCOPED_TRACE(testing::Message() << "elapsed " << c.elapsed_ms << " last "
                                    << c.last_ms << " redrawn " << c.redrawn);
    EXPECT_EQ(ProgressDue(c.elapsed_ms, c.last_ms, c.redrawn), c.due);
  }
}

// One moment of a transfer on the test's clock: the phase that begins then,
// if any, and the bytes done by then, `unreadable` of them bad.
struct PaceStep {
  std::int64_t at_ms;
  const char* phase;
  std::int64_t done;
  std::int64_t unreadable = 0;
};

struct PaceCase {
  const char* what;
  bool rescue;
  std::int64_t total, done_before;
  std::vector<PaceStep> steps;
  // What the final line says of the time left and the rate.
  std::string left, rate;
};

const PaceCase kPaces[] = {
    {"a copy goes at its own pace",
     false,
     100000000,
     0,
     {{2000, nullptr, 10000000}, {5000, nullptr, 25000000}},
     "0:15 left",
     "4.7 MiB/s"},
    {"trimming after fast copying is told at the trimming's pace",
     true,
     100000000,
     0,
     {{4000, nullptr, 40000000},
      {9000, nullptr, 90000000},
      {9000, "trimming", 90000000},
      {19000, nullptr, 90010000}},
     "2:46:30 left",
     "4.5 MiB/s"},
    {"a phase that has settled nothing yet tells no time left",
     true,
     100000000,
     0,
     {{9000, nullptr, 90000000},
      {9000, "trimming", 90000000},
      {9500, nullptr, 90000000}},
     "--:-- left",
     "9.0 MiB/s"},
    {"each phase change starts a new pace",
     true,
     100000000,
     0,
     {{9000, nullptr, 90000000},
      {9000, "trimming", 90000000},
      {10000, nullptr, 90100000},
      {10000, "scraping", 90100000},
      {12000, nullptr, 90102000, 1024}},
     "2:44:58 left",
     "7.1 MiB/s"},
    {"a phase that begins between two lines starts from the bytes done then",
     true,
     100000000,
     0,
     {{1000, nullptr, 10000000},
      {2500, nullptr, 25000000},
      {2600, "trimming", 25000000},
      {12600, nullptr, 25100000}},
     "2:04:50 left",
     "1.8 MiB/s"},
    {"a resumed rescue counts only this run's bytes",
     true,
     100000000,
     30000000,
     {{10000, nullptr, 40000000}},
     "1:00 left",
     "976.5 KiB/s"},
    {"a resumed rescue's later phase starts from where it began",
     true,
     100000000,
     70000000,
     {{10000, nullptr, 80000000},
      {10000, "trimming", 80000000},
      {30000, nullptr, 80020000}},
     "5:33:00 left",
     "326.1 KiB/s"},
};

TEST(ProgressPace, TimeLeftAcrossPhases) {
  for (const PaceCase& c : kPaces) {
    SCOPED_TRACE(c.what);
    std::int64_t now = 50000;
    ProgressPace pace(c.total, c.rescue, [&now] { return now; });
    if (c.done_before > 0) pace.SetDoneBefore(c.done_before);
    const std::int64_t start = now;
    const PaceStep* last = nullptr;
    for (const PaceStep& step : c.steps) {
      now = start + step.at_ms;
      if (step.phase) {
        pace.SetPhase(step.phase);
      } else {
        pace.Next(step.done, step.unreadable, false);
      }
      last = &step;
    }
    std::optional<ProgressFigures> figures =
        pace.Final(last->done, last->unreadable);
    ASSERT_TRUE(figures);
    std::string text = ProgressText(*figures, 0);
    EXPECT_NE(text.find(", " + c.left), std::string::npos) << text;
    EXPECT_NE(text.find(", " + c.rate + ","), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(last->done) + " of "), std::string::npos)
        << text;
    if (c.rescue) {
      EXPECT_NE(text.find(std::to_string(last->unreadable) + " bad"),
                std::string::npos)
          << text;
    }
  }
}

TEST(ProgressPace, LinesComeWhenDueAndNotWithinTheFirstSecond) {
  std::int64_t now = 0;
  ProgressPace pace(1000000, false, [&now] { return now; });
  std::vector<std::int64_t> shown;
  for (now = 0; now <= 12000; now += 500) {
    if (auto figures = pace.Next(now, 0, false)) {
      EXPECT_EQ(figures->elapsed_ms, now);
      shown.push_back(now);
    }
  }
  EXPECT_EQ(shown, (std::vector<std::int64_t>{1000, 6000, 11000}));
  now = 0;
  ProgressPace quick(1000000, false, [&now] { return now; });
  now = 999;
  EXPECT_FALSE(quick.Final(1000000, 0));
  now = 1000;
  EXPECT_TRUE(quick.Final(1000000, 0));
}

}  // namespace
}  // namespace ferrix
