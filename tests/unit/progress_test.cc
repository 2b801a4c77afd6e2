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

ProgressFigures Rescuing(ProgressFigures figures, std::int64_t unreadable) {
  figures.rescue = true;
  figures.unreadable = unreadable;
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
    {Rescuing(Figures(2097152, 4194304, 1000), 0),
     "2097152 of 4194304 bytes (50%), 2.0 MB/s, 0:01 elapsed, 0:01 left, "
     "0 unreadable"},
    {Rescuing(Figures(2097152, 4194304, 1000), 1536),
     "2097152 of 4194304 bytes (50%), 2.0 MB/s, 0:01 elapsed, 0:01 left, "
     "1536 unreadable"},
};

TEST(ProgressText, Table) {
  for (const TextCase& c : kTexts) {
    EXPECT_EQ(ProgressText(c.figures), c.text);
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
