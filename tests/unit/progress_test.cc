#include "copy/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

// Of figures.done, `before` were done by an earlier run.
ProgressFigures Resumed(ProgressFigures figures, std::int64_t before) {
  figures.done_before = before;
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
     "4194304 of 16777216 bytes (25%), 2.0 MB/s, 0:02 elapsed, 0:06 left"},
    // Percent and rate are cut, never rounded up to what is not done.
    {Figures(999, 1000, 1000),
     "999 of 1000 bytes (99%), 999 B/s, 0:01 elapsed, 0:00 left"},
    {Figures(1999, 100000, 1000),
     "1999 of 100000 bytes (1%), 1.9 kB/s, 0:01 elapsed, 0:49 left"},
    {Figures(1000, 1000, 1500),
     "1000 of 1000 bytes (100%), 666 B/s, 0:01 elapsed, 0:00 left"},
    // Nothing through yet: no estimate.
    {Figures(0, 5000, 1200),
     "0 of 5000 bytes (0%), 0 B/s, 0:01 elapsed, --:-- left"},
    // A source copied up to an end nobody knows beforehand.
    {Figures(4194304, -1, 2000),
     "4194304 bytes (?%), 2.0 MB/s, 0:02 elapsed, --:-- left"},
    // An hour and more shows hours.
    {Figures(1000000, 9000000, 3725000),
     "1000000 of 9000000 bytes (11%), 268 B/s, 1:02:05 elapsed, 8:16:40 left"},
    {Figures(3000000000LL, 4000000000LL, 2000),
     "3000000000 of 4000000000 bytes (75%), 1.5 GB/s, 0:02 elapsed, "
     "0:00 left"},
    // A day-long rescue of a large disk, where bytes times milliseconds
    // outgrow 64 bits.
    {Figures(2000000000000LL, 4000000000000LL, 86400000),
     "2000000000000 of 4000000000000 bytes (50%), 23.1 MB/s, 24:00:00 "
     "elapsed, 24:00:00 left"},
    // The rate's units are powers of 1000, and each starts at 1.0.
    {Figures(1000000, 2000000, 1000),
     "1000000 of 2000000 bytes (50%), 1.0 MB/s, 0:01 elapsed, 0:01 left"},
    {Figures(999999, 2000000, 1000),
     "999999 of 2000000 bytes (49%), 999.9 kB/s, 0:01 elapsed, 0:01 left"},
    // A rescue names its phase and splits what is settled into rescued and
    // bad bytes; the time left comes before what only informs.
    {Rescuing(Figures(2097152, 4194304, 1000), "copying", 0),
     "copying: 2097152 of 4194304 bytes (50%), 2097152 rescued, 0 bad, "
     "0:01 left, 2.0 MB/s, 0:01 elapsed"},
    {Rescuing(Figures(2097152, 4194304, 1000), "scraping", 1536),
     "scraping: 2097152 of 4194304 bytes (50%), 2095616 rescued, 1536 bad, "
     "0:01 left, 2.0 MB/s, 0:01 elapsed"},
    // Scraping a bad area goes at a pace of its own, far below the copying
    // before it: the time left is told at the phase's pace, and not at all
    // before the phase has settled a byte.
    {Paced(Rescuing(Figures(15753216, 16777216, 2000), "scraping", 20480),
           20480, 1000),
     "scraping: 15753216 of 16777216 bytes (93%), 15732736 rescued, 20480 "
     "bad, 0:50 left, 7.8 MB/s, 0:02 elapsed"},
    {Paced(Rescuing(Figures(15753216, 16777216, 2000), "scraping", 0), 0, 100),
     "scraping: 15753216 of 16777216 bytes (93%), 15753216 rescued, 0 bad, "
     "--:-- left, 7.8 MB/s, 0:02 elapsed"},
    // A run that goes on from a map counts the bytes done before it in the
    // amount, and only its own in the rate and the time left.
    {Resumed(Figures(8000000, 10000000, 1000), 7000000),
     "8000000 of 10000000 bytes (80%), 1.0 MB/s, 0:01 elapsed, 0:02 left"},
    {Resumed(Rescuing(Figures(80000000, 100000000, 1000), "copying", 0),
             70000000),
     "copying: 80000000 of 100000000 bytes (80%), 80000000 rescued, 0 bad, "
     "0:02 left, 10.0 MB/s, 0:01 elapsed"},
};

TEST(ProgressText, Table) {
  for (const TextCase& c : kTexts) {
    // Without a limit the width changes nothing.
    EXPECT_EQ(ProgressText(c.figures, 0), c.text);
    EXPECT_EQ(ProgressText(c.figures, c.text.size()), c.text);
  }
}

// A copy of 2 GiB, 52 MiB of it done; and a rescue of it in its scraping
// phase, 3 KiB of what is settled bad.
const ProgressFigures kCopy = Figures(54525952, 2147483648LL, 1000);
const ProgressFigures kRescue =
    Rescuing(Figures(54525952, 2147483648LL, 1000), "scraping", 3072);

struct FitCase {
  const ProgressFigures* figures;
  std::size_t width;
  std::string text;
};

const FitCase kFits[] = {
    // Each form at the width it needs and one less: the full form, then
    // short sizes, then fields dropped from the right, the percentage last.
    {&kCopy, 69,
     "54525952 of 2147483648 bytes (2%), 54.5 MB/s, 0:01 elapsed, "
     "0:38 left"},
    {&kCopy, 68,
     "52.0 MiB of 2.0 GiB (2%), 54.5 MB/s, 0:01 elapsed, 0:38 left"},
    {&kCopy, 60,
     "52.0 MiB of 2.0 GiB (2%), 54.5 MB/s, 0:01 elapsed, 0:38 left"},
    {&kCopy, 59, "52.0 MiB of 2.0 GiB (2%), 54.5 MB/s, 0:01 elapsed"},
    {&kCopy, 49, "52.0 MiB of 2.0 GiB (2%), 54.5 MB/s, 0:01 elapsed"},
    {&kCopy, 48, "52.0 MiB of 2.0 GiB (2%), 54.5 MB/s"},
    {&kCopy, 35, "52.0 MiB of 2.0 GiB (2%), 54.5 MB/s"},
    {&kCopy, 34, "52.0 MiB of 2.0 GiB (2%)"},
    {&kCopy, 24, "52.0 MiB of 2.0 GiB (2%)"},
    {&kCopy, 23, "2%"},
    {&kCopy, 2, "2%"},
    {&kRescue, 107,
     "scraping: 54525952 of 2147483648 bytes (2%), 54522880 "
     "rescued, 3072 bad, 0:38 left, 54.5 MB/s, 0:01 elapsed"},
    {&kRescue, 106,
     "scraping: 52.0 MiB of 2.0 GiB (2%), 51.9 MiB rescued, 3.0 "
     "KiB bad, 0:38 left, 54.5 MB/s, 0:01 elapsed"},
    {&kRescue, 101,
     "scraping: 52.0 MiB of 2.0 GiB (2%), 51.9 MiB rescued, 3.0 "
     "KiB bad, 0:38 left, 54.5 MB/s, 0:01 elapsed"},
    {&kRescue, 100,
     "scraping: 52.0 MiB of 2.0 GiB (2%), 51.9 MiB rescued, 3.0 "
     "KiB bad, 0:38 left, 54.5 MB/s"},
    {&kRescue, 87,
     "scraping: 52.0 MiB of 2.0 GiB (2%), 51.9 MiB rescued, 3.0 "
     "KiB bad, 0:38 left, 54.5 MB/s"},
    {&kRescue, 86,
     "scraping: 52.0 MiB of 2.0 GiB (2%), 51.9 MiB rescued, 3.0 "
     "KiB bad, 0:38 left"},
    {&kRescue, 76,
     "scraping: 52.0 MiB of 2.0 GiB (2%), 51.9 MiB rescued, 3.0 "
     "KiB bad, 0:38 left"},
    {&kRescue, 75,
     "scraping: 52.0 MiB of 2.0 GiB (2%), 51.9 MiB rescued, 3.0 "
     "KiB bad"},
    {&kRescue, 65,
     "scraping: 52.0 MiB of 2.0 GiB (2%), 51.9 MiB rescued, 3.0 "
     "KiB bad"},
    {&kRescue, 64, "scraping: 52.0 MiB of 2.0 GiB (2%), 51.9 MiB rescued"},
    {&kRescue, 52, "scraping: 52.0 MiB of 2.0 GiB (2%), 51.9 MiB rescued"},
    {&kRescue, 51, "scraping: 52.0 MiB of 2.0 GiB (2%)"},
    {&kRescue, 34, "scraping: 52.0 MiB of 2.0 GiB (2%)"},
    {&kRescue, 33, "scraping: 2%"},
    {&kRescue, 12, "scraping: 2%"},
    {&kRescue, 11, "2%"},
    {&kRescue, 2, "2%"},
    {&kCopy, 1, "2"},
};

TEST(ProgressText, FitsTheWidth) {
  for (const FitCase& c : kFits) {
    SCOPED_TRACE(testing::Message() << "width " << c.width);
    EXPECT_EQ(ProgressText(*c.figures, c.width), c.text);
  }
}

TEST(ProgressText, NeverWiderThanAskedAndKeepsThePercentage) {
  for (const ProgressFigures* figures : {&kCopy, &kRescue}) {
    std::size_t before = 0;
    for (std::size_t width = 20; width <= 120; ++width) {
      SCOPED_TRACE(testing::Message()
                   << "width " << width << " rescue " << figures->rescue);
      std::string text = ProgressText(*figures, width);
      EXPECT_LE(text.size(), width);
      EXPECT_NE(text.find("2%"), std::string::npos) << text;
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

}  // namespace
}  // namespace ferrix
