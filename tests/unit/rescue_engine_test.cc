#include "rescue/rescue_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "rescue/block_map.h"
#include "rescue/medium.h"

namespace ferrix {
namespace {

constexpr int kAlwaysBad = INT_MAX;
constexpr std::int64_t kMiB = 1 << 20;

using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A medium of sectors that read, fail every read, or fail only their first
// few reads. A read fails when one of the sectors it covers fails; it
// counts as a read of each of them.
class SimulatedMedium : public Medium {
 public:
  struct ReadLog {
    std::int64_t first, end;
    bool failed;
  };

  SimulatedMedium(std::int64_t size, int sector_size)
      : bytes_(static_cast<std::size_t>(size)), sector_size_(sector_size) {
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      bytes_[i] = static_cast<unsigned char>(i % 251);
    }
    std::size_t sectors = static_cast<std::size_t>(Sectors());
    fails_left_.assign(sectors, 0);
    reads_.assign(sectors, 0);
    failed_reads_.assign(sectors, 0);
  }

  // Sectors [first, first + count) fail their first `fails` reads.
  void Fail(std::int64_t first, std::int64_t count, int fails = kAlwaysBad) {
    for (std::int64_t s = first; s < first + count; ++s) {
      fails_left_[static_cast<std::size_t>(s)] = fails;
    }
  }
  void Fail(const Runs& runs) {
    for (auto [first, count] : runs) Fail(first, count);
  }

  // Reads deliver half of what they are asked, as some media do.
  void GiveShortReads() { short_reads_ = true; }

  int SectorSize() override { return sector_size_; }

  int Read(std::int64_t at, unsigned char* buffer, int count) override {
    std::int64_t size = static_cast<std::int64_t>(bytes_.size());
    if (at >= size) return 0;
    std::int64_t end = std::min(size, at + count);
    if (short_reads_ && end - at > 1) end = at + (end - at) / 2;
    bool fails = false;
    for (std::int64_t s = at / sector_size_; s * sector_size_ < end; ++s) {
      std::size_t i = static_cast<std::size_t>(s);
      ++reads_[i];
      if (fails_left_[i] > 0) {
        fails = true;
        if (fails_left_[i] != kAlwaysBad) --fails_left_[i];
      }
    }
    log_.push_back({at, end, fails});
    if (fails) {
      for (std::int64_t s = at / sector_size_; s * sector_size_ < end; ++s) {
        ++failed_reads_[static_cast<std::size_t>(s)];
      }
      ++failures_;
      return -1;
    }
    std::memcpy(buffer, bytes_.data() + at, static_cast<std::size_t>(end - at));
    return static_cast<int>(end - at);
  }

  const std::vector<unsigned char>& bytes() const { return bytes_; }
  std::int64_t Sectors() const {
    return (static_cast<std::int64_t>(bytes_.size()) + sector_size_ - 1) /
           sector_size_;
  }
  int sector_size() const { return sector_size_; }
  int failures() const { return failures_; }
  int ReadsOf(std::int64_t sector) const {
    return reads_[static_cast<std::size_t>(sector)];
  }
  int FailedReadsOf(std::int64_t sector) const {
    return failed_reads_[static_cast<std::size_t>(sector)];
  }
  bool AlwaysBad(std::int64_t sector) const {
    return fails_left_[static_cast<std::size_t>(sector)] == kAlwaysBad;
  }
  const std::vector<ReadLog>& log() const { return log_; }

 private:
  std::vector<unsigned char> bytes_;
  int sector_size_;
  std::vector<int> fails_left_, reads_, failed_reads_;
  std::vector<ReadLog> log_;
  int failures_ = 0;
  bool short_reads_ = false;
};

constexpr unsigned char kOld = 0xEE;

// A destination of the source's size that held kOld everywhere; it logs
// what it is told, in order, and can ask to stop after so many reads.
class RecordingSink : public RescueSink {
 public:
  struct Event {
    std::int64_t first, end;
    bool unreadable;
  };

  explicit RecordingSink(std::int64_t size)
      : dest(static_cast<std::size_t>(size), kOld) {}

  void Copied(std::int64_t at, const unsigned char* data, int count) override {
    std::memcpy(dest.data() + at, data, static_cast<std::size_t>(count));
    events.push_back({at, at + count, false});
  }
  void Unreadable(std::int64_t at, std::int64_t count) override {
    events.push_back({at, at + count, true});
  }
  bool StopRequested() override {
    return stop_after >= 0 && progress_calls >= stop_after;
  }
  void Progress(const BlockMap& map, RescuePhase phase) override {
    ++progress_calls;
    phases.push_back(phase);
    if (on_progress) on_progress(map, phase);
  }

  std::vector<unsigned char> dest;
  std::vector<Event> events;
  std::vector<RescuePhase> phases;
  int progress_calls = 0;
  int stop_after = -1;
  // Called after every read, with the map as it stands.
  std::function<void(const BlockMap&, RescuePhase)> on_progress;
};

RescuePlan Whole(std::int64_t size, int retries = 0) {
  RescuePlan plan;
  plan.domain = {0, size};
  plan.retries = retries;
  return plan;
}

// Every good byte of the domain is copied; every byte of a sector that
// always fails is bad in the map and keeps the destination's old byte.
void ExpectRescued(const SimulatedMedium& medium, const RecordingSink& sink,
                   const BlockMap& map, const ByteRange& domain) {
  for (std::int64_t at = domain.first; at < domain.end; ++at) {
    std::size_t i = static_cast<std::size_t>(at);
    bool bad = medium.AlwaysBad(at / medium.sector_size());
    ASSERT_EQ(*map.StateAt(at), bad ? ByteState::kBad : ByteState::kDone)
        << "byte " << at;
    ASSERT_EQ(sink.dest[i], bad ? kOld : medium.bytes()[i]) << "byte " << at;
  }
}

Runs Singles(int count, std::int64_t step, std::int64_t from) {
  Runs runs;
  for (int i = 0; i < count; ++i) runs.push_back({from + i * step, 1});
  return runs;
}

struct Layout {
  const char* what;
  std::int64_t size;
  int sector;
  Runs bad;  // first sector, count
  int most_failures;
};

// Singles(count, step, from) with pairs of bad sectors `apart` sectors
// apart, so that both fail one large read.
Runs Pairs(int count, std::int64_t step, std::int64_t from,
           std::int64_t apart) {
  Runs runs;
  for (auto [first, n] : Singles(count, step, from)) {
    runs.push_back({first, n});
    runs.push_back({first + apart, n});
  }
  return runs;
}

Runs Join(Runs a, const Runs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A bad area of `count` sectors from `first` with good islands of `island`
// sectors every `every` sectors.
Runs WithIslands(std::int64_t first, std::int64_t count, std::int64_t every,
                 std::int64_t island) {
  Runs runs;
  for (std::int64_t at = first; at < first + count; at += every) {
    runs.push_back({at, std::min(every - island, first + count - at)});
  }
  return runs;
}

// The layouts on which rescues of failing media are compared, made
// smaller. A single bad sector costs the large read that met it and its own
// read; a bad area costs each sector's own read, a few large reads, and one
// cluster read for each cluster that no large read reached (256 KiB for
// sectors up to 2048 bytes, 128 sectors above).
const Layout kLayouts[] = {
    {"no bad sector", 3 * kMiB + 1000, 2048, {}, 0},
    {"20 single bad sectors", 32 * kMiB, 2048, Singles(20, 811, 300), 40},
    {"bad first and last sector", 8 * kMiB, 2048, {{0, 1}, {4095, 1}}, 4},
    {"3 bad runs of 1 MiB",
     32 * kMiB,
     2048,
     {{1000, 512}, {6000, 512}, {12000, 512}},
     3 * 512 + 3 * 8 + 3 * 4},
    {"a 16 MiB scratch and 5 singles",
     64 * kMiB,
     2048,
     {{2000, 8192}, {100, 1}, {20000, 1}, {25000, 1}, {30000, 1}, {32000, 1}},
     8192 + 5 + 5 + 16 + 64 + 2},
    {"two bad sectors in one large block", kMiB, 512, {{3, 1}, {90, 1}}, 3},
    {"bad sectors of 4096 bytes", 4 * kMiB, 4096, {{7, 2}, {600, 1}}, 5},
    {"every sector bad", 300 * 1024, 512, {{0, 600}}, 600 + 8},
    {"a last sector cut short", 100 * 1024 + 100, 512, {{200, 1}}, 2},
    {"30 single bad sectors of 4096 bytes", 32 * kMiB, 4096,
     Singles(30, 257, 100), 60},
    {"3 bad runs of 512 KiB and 40 singles, some in pairs", 64 * kMiB, 2048,
     Join({{5000, 256}, {15000, 256}, {25000, 256}},
          Join(Singles(20, 797, 5300), Pairs(10, 601, 26000, 87))),
     3 * 256 + 80 + 3 * 8},
    {"the first 4 MiB bad", 16 * kMiB, 512, {{0, 8192}}, 8192 + 16 + 16},
    {"200 single bad sectors", 32 * kMiB, 512, Singles(200, 311, 50), 400},
    {"16 MiB bad with good islands of 512 KiB", 48 * kMiB, 512,
     WithIslands(4096, 32768, 4096, 1024), 32768 + 64 + 32},
};

// True when good sector `s` lies next to a bad one.
bool NextToBad(const SimulatedMedium& medium, std::int64_t s) {
  return (s > 0 && medium.AlwaysBad(s - 1)) ||
         (s + 1 < medium.Sectors() && medium.AlwaysBad(s + 1));
}

TEST(Rescue, ReadsEachBadSectorAtMostTwiceAndCopiesAllElse) {
  for (bool reverse : {false, true}) {
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(layout.what);
      SCOPED_TRACE(reverse ? "reverse" : "forward");
      SimulatedMedium medium(layout.size, layout.sector);
      medium.Fail(layout.bad);
      RecordingSink sink(layout.size);
      BlockMap map(layout.size);
      RescuePlan plan = Whole(layout.size);
      plan.reverse = reverse;
      ASSERT_EQ(Rescue(medium, sink, map, plan), RescueEnd::kDone);
      ExpectRescued(medium, sink, map, {0, layout.size});
      EXPECT_LE(medium.failures(), layout.most_failures);
      for (std::int64_t s = 0; s < medium.Sectors(); ++s) {
        if (medium.AlwaysBad(s)) {
          ASSERT_LE(medium.ReadsOf(s), 2) << "bad sector " << s;
        } else {
          ASSERT_EQ(medium.FailedReadsOf(s) + 1, medium.ReadsOf(s))
              << "good sector " << s << " read again after it was read";
        }
      }
      EXPECT_EQ(map.status.phase, '+');
    }
  }
}

TEST(Rescue, CopiesGoodDataBetweenBadSpotsBeforeScrapingLargeBadAreas) {
  // When the scraping first reads a sector of a bad area of a cluster or
  // more, every good sector that no bad one borders is copied already.
  for (bool reverse : {false, true}) {
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(layout.what);
      SCOPED_TRACE(reverse ? "reverse" : "forward");
      SimulatedMedium medium(layout.size, layout.sector);
      medium.Fail(layout.bad);
      std::vector<bool> in_large_area(
          static_cast<std::size_t>(medium.Sectors()));
      std::int64_t large = 256 * 1024 / layout.sector;
      for (auto [first, count] : layout.bad) {
        for (std::int64_t s = first; count >= large && s < first + count; ++s) {
          in_large_area[static_cast<std::size_t>(s)] = true;
        }
      }
      RecordingSink sink(layout.size);
      std::optional<std::int64_t> missing;
      bool checked = false;
      sink.on_progress = [&](const BlockMap& map, RescuePhase phase) {
        const auto& read = medium.log().back();
        std::int64_t s = read.first / layout.sector;
        if (checked || phase != RescuePhase::kScraping ||
            !in_large_area[static_cast<std::size_t>(s)]) {
          return;
        }
        checked = true;
        for (std::int64_t g = 0; g < medium.Sectors() && !missing; ++g) {
          if (!medium.AlwaysBad(g) && !NextToBad(medium, g) &&
              map.StateAt(g * layout.sector) != ByteState::kDone) {
            missing = g;
          }
        }
      };
      BlockMap map(layout.size);
      RescuePlan plan = Whole(layout.size);
      plan.reverse = reverse;
      Rescue(medium, sink, map, plan);
      EXPECT_FALSE(missing) << "good sector " << *missing;
    }
  }
}

TEST(Rescue, SingleBadSectorsCostTwoFailedReadsEach) {
  SimulatedMedium medium(32 * kMiB, 2048);
  medium.Fail(Singles(20, 811, 300));
  RecordingSink sink(32 * kMiB);
  BlockMap map(32 * kMiB);
  Rescue(medium, sink, map, Whole(32 * kMiB));
  EXPECT_EQ(medium.failures(), 40);
}

TEST(Rescue, CopiesGoodDataFirst) {
  // Once the first bad sector is settled, only bytes near bad areas are
  // still to come: within the largest block and the skip behind it.
  constexpr std::int64_t kSize = 64 * kMiB;
  constexpr std::int64_t kNear = 320 * 1024;
  SimulatedMedium medium(kSize, 2048);
  Runs bad = {{2000, 8192}, {100, 1}, {20000, 1}, {30000, 3}};
  medium.Fail(bad);
  RecordingSink sink(kSize);
  BlockMap map(kSize);
  Rescue(medium, sink, map, Whole(kSize));
  auto near_bad = [&](const RecordingSink::Event& e) {
    for (auto [first, count] : bad) {
      if (e.first < (first + count) * 2048 + kNear &&
          e.end > first * 2048 - kNear) {
        return true;
      }
    }
    return false;
  };
  auto first_unreadable =
      std::find_if(sink.events.begin(), sink.events.end(),
                   [](const RecordingSink::Event& e) { return e.unreadable; });
  ASSERT_NE(first_unreadable, sink.events.end());
  for (auto e = first_unreadable; e != sink.events.end(); ++e) {
    ASSERT_TRUE(near_bad(*e)) << "bytes " << e->first << " to " << e->end
                              << " came after a bad sector was settled";
  }
  EXPECT_TRUE(std::is_sorted(sink.phases.begin(), sink.phases.end()));
}

struct TrimCase {
  const char* what;
  Runs bad;
  std::vector<std::int64_t> sector_reads;  // in order
};

std::vector<std::int64_t> Count(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> sectors;
  for (std::int64_t s = from; s != to; s += from < to ? 1 : -1) {
    sectors.push_back(s);
  }
  sectors.push_back(to);
  return sectors;
}

std::vector<std::int64_t> Then(std::vector<std::int64_t> a,
                               const std::vector<std::int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Failed blocks of 64 KiB, sectors 32 to 63, trimmed sector by sector from
// their first sector forward and from their last backward.
const TrimCase kTrims[] = {
    {"a lone bad sector is passed", {{40, 1}}, Count(32, 63)},
    {"two lone bad sectors are passed", {{36, 1}, {50, 1}}, Count(32, 63)},
    {"two in a row end each edge",
     {{40, 2}, {50, 3}},
     Then(Count(32, 41), Count(63, 51))},
    {"a bad first sector ends the leading edge at once, the trailing one "
     "passes the next",
     {{32, 1}, {33, 1}},
     Then(Count(32, 32), Count(63, 33))},
    {"a lone bad sector before two in a row is passed",
     {{35, 1}, {45, 2}, {58, 2}},
     Then(Count(32, 46), Count(63, 58))},
};

TEST(Rescue, TrimsAFailedBlockFromBothEdgesUpToTwoBadSectorsInARow) {
  for (const TrimCase& c : kTrims) {
    SCOPED_TRACE(c.what);
    SimulatedMedium medium(256 * 1024, 2048);
    medium.Fail(c.bad);
    RecordingSink sink(256 * 1024);
    BlockMap map(256 * 1024);
    std::vector<std::int64_t> trimmed;
    sink.on_progress = [&](const BlockMap&, RescuePhase phase) {
      if (phase == RescuePhase::kTrimming) {
        trimmed.push_back(medium.log().back().first / 2048);
      }
    };
    ASSERT_EQ(Rescue(medium, sink, map, Whole(256 * 1024)), RescueEnd::kDone);
    EXPECT_EQ(trimmed, c.sector_reads);
    ExpectRescued(medium, sink, map, {0, 256 * 1024});
  }
}

struct RetryCase {
  const char* what;
  int fails;  // of the flaky sector
  int retries;
  bool read_at_last;
  int reads;  // of the flaky sector
};

const RetryCase kRetries[] = {
    {"without retries a sector that fails twice stays bad", 2, 0, false, 2},
    {"one retry pass reads it", 2, 1, true, 3},
    {"a sector that fails once reads when trimmed", 1, 0, true, 2},
    {"a bad sector is read once per retry pass", kAlwaysBad, 3, false, 5},
};

TEST(Rescue, RetryPassesReadOnlyWhatIsStillBad) {
  for (const RetryCase& c : kRetries) {
    SCOPED_TRACE(c.what);
    SimulatedMedium medium(kMiB, 512);
    medium.Fail(1000, 1, c.fails);
    medium.Fail(1500, 1);
    RecordingSink sink(kMiB);
    BlockMap map(kMiB);
    Rescue(medium, sink, map, Whole(kMiB, c.retries));
    EXPECT_EQ(*map.StateAt(1000 * 512),
              c.read_at_last ? ByteState::kDone : ByteState::kBad);
    EXPECT_EQ(medium.ReadsOf(1000), c.reads);
    EXPECT_EQ(medium.ReadsOf(1500), 2 + c.retries);
    EXPECT_EQ(sink.dest[1000 * 512 + 7],
              c.read_at_last ? medium.bytes()[1000 * 512 + 7] : kOld);
  }
}

struct EndlessRetryCase {
  const char* what;
  int fails;  // of sector 1000, 0 on a clean medium
  bool in_order;
  int retry_reads;  // of sector 1000, after its first read on its own
};

const EndlessRetryCase kEndlessRetries[] = {
    {"a clean medium has nothing to retry", 0, false, 0},
    {"a sector that heals on its third read", 3, false, 2},
    {"a sector that heals on its sixth read", 6, false, 5},
    {"in order, a clean medium", 0, true, 0},
    {"in order, a sector that heals on its sixth read", 6, true, 5},
};

// The largest number of retries ends as soon as nothing is left to retry:
// the rescue reads what one with just enough retries reads, in the same
// order.
TEST(Rescue, TheMostRetriesEndOnceNothingIsLeftToRetry) {
  for (const EndlessRetryCase& c : kEndlessRetries) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<SimulatedMedium::ReadLog>> logs;
    for (int retries : {c.retry_reads, INT_MAX}) {
      SimulatedMedium medium(kMiB, 512);
      if (c.fails > 0) medium.Fail(1000, 1, c.fails);
      RecordingSink sink(kMiB);
      BlockMap map(kMiB);
      RescuePlan plan = Whole(kMiB, retries);
      plan.in_order = c.in_order;
      int retry_reads = 0;
      sink.on_progress = [&](const BlockMap&, RescuePhase phase) {
        retry_reads += phase == RescuePhase::kRetrying;
      };
      ASSERT_EQ(Rescue(medium, sink, map, plan), RescueEnd::kDone);
      ExpectRescued(medium, sink, map, {0, kMiB});
      EXPECT_EQ(medium.ReadsOf(1000), std::max(1, c.fails + 1));
      if (!c.in_order) {
        EXPECT_EQ(retry_reads, c.retry_reads);
      }
      logs.push_back(medium.log());
    }
    ASSERT_EQ(logs[0].size(), logs[1].size());
    for (std::size_t i = 0; i < logs[0].size(); ++i) {
      EXPECT_EQ(logs[0][i].first, logs[1][i].first) << "read " << i;
      EXPECT_EQ(logs[0][i].end, logs[1][i].end) << "read " << i;
    }
  }
}

TEST(Rescue, AStoppedRescueResumesFromItsMapAndReadsNothingTwice) {
  constexpr std::int64_t kSize = 16 * kMiB;
  auto make_medium = [] {
    SimulatedMedium medium(kSize, 2048);
    medium.Fail(100, 600);
    medium.Fail(5000, 1);
    return medium;
  };
  // Stops in each phase: after the first read, within the copying, the
  // trimming and the scraping, and before the last read.
  SimulatedMedium whole = make_medium();
  RecordingSink counting(kSize);
  BlockMap whole_map(kSize);
  Rescue(whole, counting, whole_map, Whole(kSize));
  int reads = counting.progress_calls;
  std::vector<int> stops = {1, 100, reads / 2, reads - 500, reads - 1};
  for (RescuePhase phase : {RescuePhase::kTrimming, RescuePhase::kScraping}) {
    auto it = std::find(counting.phases.begin(), counting.phases.end(), phase);
    stops.push_back(static_cast<int>(it - counting.phases.begin()) + 1);
  }
  for (int stop_after : stops) {
    SCOPED_TRACE(stop_after);
    SimulatedMedium medium = make_medium();
    RecordingSink first(kSize);
    first.stop_after = stop_after;
    BlockMap map(kSize);
    ASSERT_EQ(Rescue(medium, first, map, Whole(kSize)), RescueEnd::kStopped);
    ASSERT_EQ(first.progress_calls, stop_after);
    BlockMap after_first = map;

    RecordingSink second(kSize);
    second.dest = first.dest;
    std::size_t reads_before = medium.log().size();
    std::vector<int> sector_reads_before;
    for (std::int64_t s = 0; s < medium.Sectors(); ++s) {
      sector_reads_before.push_back(medium.ReadsOf(s));
    }
    ASSERT_EQ(Rescue(medium, second, map, Whole(kSize)), RescueEnd::kDone);
    ExpectRescued(medium, second, map, {0, kSize});
    for (std::size_t i = reads_before; i < medium.log().size(); ++i) {
      const auto& read = medium.log()[i];
      ASSERT_EQ(after_first.BytesWithin(ByteState::kDone, read.first, read.end),
                0)
          << "bytes " << read.first << " to " << read.end << " read again";
    }
    // A sector found bad by the first run is read once more by the second;
    // one the first did not settle, as often as by a single run.
    for (std::int64_t s = 0; s < medium.Sectors(); ++s) {
      if (!medium.AlwaysBad(s)) continue;
      bool was_bad = after_first.StateAt(s * 2048) == ByteState::kBad;
      int before = sector_reads_before[static_cast<std::size_t>(s)];
      ASSERT_LE(medium.ReadsOf(s) - before, was_bad ? 1 : 2) << "sector " << s;
      if (!was_bad) {
        ASSERT_LE(medium.ReadsOf(s), 2) << "sector " << s;
      }
    }
  }
}

TEST(Rescue, ReadsOnlyWhatTheMapDoesNotHoldAsDoneOrBad) {
  // The map of an earlier run: its done bytes are never read again, its
  // bad sectors only by a retry pass, the rest as on a first run.
  constexpr std::int64_t kSize = kMiB;
  for (int retries : {0, 1}) {
    SCOPED_TRACE(retries);
    SimulatedMedium medium(kSize, 512);
    medium.Fail(10, 2);  // still bad; sectors 12 to 17 have healed
    BlockMap map(kSize);
    map.Mark(0, 5120, ByteState::kDone);
    map.Mark(5120, 4096, ByteState::kBad);
    map.Mark(9216, 200000, ByteState::kDone);
    RecordingSink sink(kSize);
    ASSERT_EQ(Rescue(medium, sink, map, Whole(kSize, retries)),
              RescueEnd::kDone);
    for (const auto& read : medium.log()) {
      ASSERT_TRUE(read.first >= 209216 ||
                  (retries > 0 && read.first >= 5120 && read.end <= 9216))
          << "bytes " << read.first << " to " << read.end;
    }
    EXPECT_EQ(medium.ReadsOf(10), retries);
    EXPECT_EQ(medium.failures(), 2 * retries);
    EXPECT_EQ(map.Bytes(ByteState::kBad), retries > 0 ? 1024 : 4096);
    EXPECT_EQ(sink.dest[6144], retries > 0 ? medium.bytes()[6144] : kOld);
    EXPECT_EQ(sink.dest[0], kOld);
    EXPECT_EQ(sink.dest[kSize - 1], medium.bytes()[kSize - 1]);
  }
}

TEST(Rescue, TheFirstRetryPassRunsAsTheScrapingDid) {
  // Forward in a forward rescue, backward in a reverse one; the second
  // pass the other way.
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reverse" : "forward");
    SimulatedMedium medium(kMiB, 512);
    medium.Fail(100, 1);
    medium.Fail(900, 2);
    RecordingSink sink(kMiB);
    BlockMap map(kMiB);
    RescuePlan plan = Whole(kMiB, 2);
    plan.reverse = reverse;
    std::vector<std::int64_t> retried;
    sink.on_progress = [&](const BlockMap&, RescuePhase phase) {
      if (phase == RescuePhase::kRetrying) {
        retried.push_back(medium.log().back().first / 512);
      }
    };
    ASSERT_EQ(Rescue(medium, sink, map, plan), RescueEnd::kDone);
    std::vector<std::int64_t> backward = {901, 900, 100};
    std::vector<std::int64_t> forward = {100, 900, 901};
    std::vector<std::int64_t> expected = reverse ? backward : forward;
    for (std::int64_t s : reverse ? forward : backward) expected.push_back(s);
    EXPECT_EQ(retried, expected);
  }
}

TEST(Rescue, WithoutScrapingLeavesWhatLiesBetweenBadSectorsForALaterRun) {
  // Bad sectors 3 and 4, 50, and 90 and 91 make one large read fail:
  // trimming stops at each pair, and the 85 sectors between are left
  // unscraped, sector 50 not read on its own, until a run that scrapes and
  // reads nothing else.
  constexpr std::int64_t kSize = kMiB;
  SimulatedMedium medium(kSize, 512);
  medium.Fail({{3, 2}, {50, 1}, {90, 2}});
  RecordingSink first(kSize);
  BlockMap map(kSize);
  RescuePlan plan = Whole(kSize, 3);
  plan.no_scrape = true;
  ASSERT_EQ(Rescue(medium, first, map, plan), RescueEnd::kUnscraped);
  EXPECT_EQ(map.BytesWithin(ByteState::kUnscraped, 0, kSize), 85 * 512);
  EXPECT_EQ(map.Bytes(ByteState::kBad), 4 * 512);
  EXPECT_EQ(map.Bytes(ByteState::kDone), kSize - 89 * 512);
  EXPECT_EQ(medium.ReadsOf(50), 1);
  EXPECT_EQ(medium.ReadsOf(3), 2);
  EXPECT_EQ(map.status.phase, '/');

  std::size_t reads_before = medium.log().size();
  RecordingSink second(kSize);
  second.dest = first.dest;
  ASSERT_EQ(Rescue(medium, second, map, Whole(kSize)), RescueEnd::kDone);
  for (std::size_t i = reads_before; i < medium.log().size(); ++i) {
    const auto& read = medium.log()[i];
    ASSERT_TRUE(read.first >= 5 * 512 && read.end <= 90 * 512)
        << "bytes " << read.first << " to " << read.end;
  }
  ExpectRescued(medium, second, map, {0, kSize});

  // Where trimming leaves nothing unscraped, the retries still run.
  SimulatedMedium single(kSize, 512);
  single.Fail(7, 1);
  RecordingSink sink(kSize);
  BlockMap single_map(kSize);
  ASSERT_EQ(Rescue(single, sink, single_map, plan), RescueEnd::kDone);
  EXPECT_EQ(single.ReadsOf(7), 2 + 3);
}

TEST(Rescue, InOrderEveryByteComesOnceAndInOrder) {
  constexpr std::int64_t kSize = 3 * kMiB + 300;
  for (int retries : {0, 2}) {
    SCOPED_TRACE(retries);
    SimulatedMedium medium(kSize, 512);
    medium.Fail(3, 1);
    medium.Fail(2000, 300);
    medium.Fail(5000, 1, 2);
    RecordingSink sink(kSize);
    BlockMap map(kSize);
    RescuePlan plan = Whole(kSize, retries);
    plan.domain.first = 100;
    plan.in_order = true;
    ASSERT_EQ(Rescue(medium, sink, map, plan), RescueEnd::kDone);
    std::int64_t at = 100;
    for (const auto& e : sink.events) {
      ASSERT_EQ(e.first, at);
      at = e.end;
    }
    EXPECT_EQ(at, kSize);
    EXPECT_EQ(*map.StateAt(5000 * 512),
              retries > 0 ? ByteState::kDone : ByteState::kBad);
    EXPECT_EQ(map.BytesWithin(ByteState::kBad, 0, kSize),
              512 + 300 * 512 + (retries > 0 ? 0 : 512));
  }
}

TEST(Rescue, KeepsToItsDomainAndToSectorBoundaries) {
  // A domain that begins and ends inside sectors: its bad bytes are those
  // of the bad sectors within it, and nothing outside it is read.
  constexpr std::int64_t kSize = 512 * 1024;
  SimulatedMedium medium(kSize, 512);
  medium.Fail(0, 1);
  medium.Fail(300, 1);
  medium.Fail(1000, 1);
  BlockMap map(kSize);
  RecordingSink sink(kSize);
  RescuePlan plan = Whole(kSize);
  plan.domain = {100, 1000 * 512 + 7};
  ASSERT_EQ(Rescue(medium, sink, map, plan), RescueEnd::kDone);
  for (const auto& read : medium.log()) {
    ASSERT_GE(read.first, plan.domain.first);
    ASSERT_LE(read.end, plan.domain.end);
  }
  Runs bad;
  for (const MapBlock& block : map.blocks()) {
    if (block.state == ByteState::kBad) {
      bad.push_back({block.first, block.first + block.size});
    }
  }
  Runs expected = {
      {100, 512}, {300 * 512, 301 * 512}, {1000 * 512, 1000 * 512 + 7}};
  EXPECT_EQ(bad, expected);
  EXPECT_EQ(*map.StateAt(50), ByteState::kUntried);
  EXPECT_EQ(*map.StateAt(kSize - 1), ByteState::kUntried);
}

TEST(Rescue, ShortReadsAreContinued) {
  constexpr std::int64_t kSize = kMiB;
  SimulatedMedium medium(kSize, 512);
  medium.GiveShortReads();
  medium.Fail(700, 1);
  RecordingSink sink(kSize);
  BlockMap map(kSize);
  ASSERT_EQ(Rescue(medium, sink, map, Whole(kSize)), RescueEnd::kDone);
  ExpectRescued(medium, sink, map, {0, kSize});
}

TEST(Rescue, ASourceThatEndsEarlyEndsTheRescue) {
  SimulatedMedium medium(100000, 512);
  RecordingSink sink(200000);
  BlockMap map(200000);
  EXPECT_EQ(Rescue(medium, sink, map, Whole(200000)), RescueEnd::kSourceEnded);
  EXPECT_EQ(map.BytesWithin(ByteState::kDone, 0, 200000), 100000);
}

}  // namespace
}  // namespace ferrix

namespace ferrix {
namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// A medium of any size up to the largest offset, whose byte at `at` is
// at % 251 and whose sectors in `bad` always fail. It keeps no bytes.
class FarMedium : public Medium {
 public:
  FarMedium(std::int64_t size, Runs bad) : size_(size), bad_(std::move(bad)) {}

  int SectorSize() override { return 512; }

  int Read(std::int64_t at, unsigned char* buffer, int count) override {
    EXPECT_GE(at, 0);
    EXPECT_GT(count, 0);
    reads.push_back({at, count});
    if (at >= size_) return 0;
    int got = count < size_ - at ? count : static_cast<int>(size_ - at);
    for (auto [first, n] : bad_) {
      if (at / 512 < first + n && (at + (got - 1)) / 512 >= first) return -1;
    }
    for (int i = 0; i < got; ++i) {
      buffer[i] = static_cast<unsigned char>((at + i) % 251);
    }
    return got;
  }

  std::vector<std::pair<std::int64_t, int>> reads;

 private:
  std::int64_t size_;
  Runs bad_;
};

// Checks what it is told against the medium's pattern and the domain.
class CheckingSink : public RescueSink {
 public:
  explicit CheckingSink(ByteRange domain) : domain_(domain) {}

  void Copied(std::int64_t at, const unsigned char* data, int count) override {
    EXPECT_GE(at, domain_.first);
    EXPECT_LE(count, domain_.end - at);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(data[i], (at + i) % 251) << "byte " << at + i;
    }
    copied += count;
  }
  void Unreadable(std::int64_t at, std::int64_t count) override {
    EXPECT_GE(at, domain_.first);
    EXPECT_LE(count, domain_.end - at);
    unreadable += count;
  }
  bool StopRequested() override { return false; }
  void Progress(const BlockMap&, RescuePhase) override {}

  std::int64_t copied = 0;
  std::int64_t unreadable = 0;

 private:
  ByteRange domain_;
};

struct FarCase {
  const char* what;
  std::int64_t medium_size;
  ByteRange domain;
  Runs bad;  // in sectors of 512 bytes
  RescueEnd end;
  std::int64_t copied;
  std::int64_t unreadable;
};

constexpr std::int64_t kLastSector = kLargest / 512;

// Domains at the end of the numbers: no block, skip or sector of the
// rescue may reach past the largest offset, nor wrap around to the start.
const FarCase kFarCases[] = {
    {"the last 15 bytes",
     kLargest,
     {kLargest - 15, kLargest},
     {},
     RescueEnd::kDone,
     15,
     0},
    {"the last 15 bytes, in a bad sector",
     kLargest,
     {kLargest - 15, kLargest},
     {{kLastSector, 1}},
     RescueEnd::kDone,
     0,
     15},
    {"nothing at the largest offset",
     kLargest,
     {kLargest, kLargest},
     {},
     RescueEnd::kDone,
     0,
     0},
    {"the last 3 MiB with bad areas",
     kLargest,
     {kLargest - 3 * kMiB, kLargest},
     {{kLastSector - 5000, 300}, {kLastSector - 2000, 1}, {kLastSector, 1}},
     RescueEnd::kDone,
     3 * kMiB - 302 * 512 + 1,
     301 * 512 + 511},
    {"the largest size, on a source that ends early",
     3 * kMiB,
     {0, kLargest},
     {{100, 1}},
     RescueEnd::kSourceEnded,
     3 * kMiB - 512,
     512},
};

TEST(Rescue, KeepsToDomainsAtTheEndOfTheNumbers) {
  for (bool reverse : {false, true}) {
    for (const FarCase& c : kFarCases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(reverse ? "reverse" : "forward");
      FarMedium medium(c.medium_size, c.bad);
      CheckingSink sink(c.domain);
      BlockMap map(kLargest);
      RescuePlan plan;
      plan.domain = c.domain;
      plan.reverse = reverse;
      plan.retries = 1;
      ASSERT_EQ(Rescue(medium, sink, map, plan), c.end);
      for (auto [at, count] : medium.reads) {
        ASSERT_GE(at, c.domain.first);
        ASSERT_LE(count, c.domain.end - at) << "a read from " << at;
      }
      if (c.end != RescueEnd::kDone) continue;
      EXPECT_EQ(sink.copied, c.copied);
      // Told once when found, once more by the retry pass.
      EXPECT_EQ(sink.unreadable, 2 * c.unreadable);
      EXPECT_EQ(map.BytesWithin(ByteState::kDone, c.domain.first, c.domain.end),
                c.copied);
      EXPECT_EQ(map.Bytes(ByteState::kBad), c.unreadable);
    }
  }
}

}  // namespace
}  // namespace ferrix

namespace ferrix {
namespace {

struct UnknownSizeCase {
  const char* what;
  std::int64_t size;
  int sector;
  Runs bad;
  // The domain; kLargest as its end stands for "to the end".
  ByteRange domain;
  bool in_order;
  // Where the map ends when the source's end lies inside a bad sector,
  // which only fails: at the sector's end. 0 for the source's size.
  std::int64_t found_end = 0;
};

const UnknownSizeCase kUnknownSizeCases[] = {
    {"no bad sector", 3 * kMiB + 1000, 2048, {}, {0, kLargest}, false},
    {"from an offset", kMiB, 512, {{40, 1}}, {5000, kLargest}, false},
    {"bad sectors up to the end, which the skips overshoot",
     4 * kMiB,
     512,
     {{2000, 6192}},
     {0, kLargest},
     false},
    {"the last sector bad and cut short",
     100 * 1024 + 100,
     512,
     {{200, 1}},
     {0, kLargest},
     false,
     201 * 512},
    {"a length that ends inside",
     kMiB,
     512,
     {{10, 3}},
     {100, 100 + 300000},
     false},
    {"a length that runs past the end",
     kMiB,
     4096,
     {{7, 1}},
     {0, 2 * kMiB},
     false},
    {"in order",
     2 * kMiB + 7,
     512,
     {{100, 2}, {4000, 96}},
     {0, kLargest},
     true},
};

// A source whose size nobody told: the map reaches to the largest
// position until a read finds the end, and then ends there. Every byte of
// the domain that the source holds is copied or bad, nothing beyond it is
// in the map, and the map's extent and position stay within what was read.
TEST(Rescue, ReadsASourceOfUnknownSizeToItsEnd) {
  for (const UnknownSizeCase& c : kUnknownSizeCases) {
    SCOPED_TRACE(c.what);
    SimulatedMedium medium(c.size, c.sector);
    medium.Fail(c.bad);
    RecordingSink sink(c.size);
    BlockMap map(-1);
    ASSERT_TRUE(map.end_unknown());
    RescuePlan plan;
    plan.domain = c.domain;
    plan.retries = 1;
    plan.in_order = c.in_order;
    ASSERT_EQ(Rescue(medium, sink, map, plan), RescueEnd::kDone);
    ExpectRescued(medium, sink, map,
                  {c.domain.first, std::min(c.size, c.domain.end)});
    std::int64_t end =
        std::min(c.found_end == 0 ? c.size : c.found_end, c.domain.end);
    EXPECT_EQ(map.size(), c.domain.end > c.size ? end : kLargest);
    EXPECT_EQ(map.Extent(), end);
    EXPECT_EQ(map.status.position, end);
    EXPECT_EQ(map.BytesWithin(ByteState::kUntried, 0, c.domain.first),
              c.domain.first);
    for (const auto& read : medium.log()) ASSERT_GE(read.first, c.domain.first);
  }
}

TEST(Rescue, ASourceOfUnknownSizeThatEndsBeforeBytesReadEarlierEndsEarly) {
  SimulatedMedium medium(100000, 512);
  RecordingSink sink(100000);
  BlockMap map(-1);
  map.Mark(150000, 512, ByteState::kDone);
  EXPECT_EQ(Rescue(medium, sink, map, Whole(kLargest)),
            RescueEnd::kSourceEnded);
}

TEST(Rescue, AStoppedRescueOfUnknownSizeKeepsItsMapWithinWhatWasRead) {
  SimulatedMedium medium(8 * kMiB, 512);
  medium.Fail(300, 20);
  RecordingSink sink(8 * kMiB);
  sink.stop_after = 6;
  BlockMap map(-1);
  ASSERT_EQ(Rescue(medium, sink, map, Whole(kLargest)), RescueEnd::kStopped);
  EXPECT_TRUE(map.end_unknown());
  EXPECT_EQ(map.size(), kLargest);
  std::int64_t furthest = 0;
  for (const auto& read : medium.log()) furthest = std::max(furthest, read.end);
  EXPECT_EQ(map.Extent(), furthest);
  EXPECT_LE(map.status.position, furthest);
}

}  // namespace
}  // namespace ferrix
