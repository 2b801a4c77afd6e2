#include "rescue/rescue_engine.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace ferrix {
namespace {

// The large reads near bad areas. Failing media take as long to fail a large
// read as a small one; one that fails leaves its good sectors to be read
// one by one.
constexpr std::int64_t kCopyBlock = 64 * 1024;
// Where reads go through, they grow up to this size, which a healthy medium
// reads as fast as larger ones; a failure takes them back to kCopyBlock.
constexpr std::int64_t kLargestBlock = 256 * 1024;
// The first skip after a failed block; it doubles with each failure in a
// row, up to the last.
constexpr std::int64_t kFirstSkip = 64 * 1024;
constexpr std::int64_t kLastSkip = std::int64_t{1} << 30;
// A skipped area between two failed blocks is most likely bad through and
// through, and is left to the sector phases; from this size on its edges
// are still read in large blocks first, as it may hold much good data.
constexpr std::int64_t kProbedArea = 1 << 20;

std::int64_t AlignDown(std::int64_t at, std::int64_t unit) {
  return at - at % unit;
}

std::int64_t AlignUp(std::int64_t at, std::int64_t unit) {
  return AlignDown(at + unit - 1, unit);
}

enum class Got { kAll, kFailed, kEnd, kStopped };

class Engine {
 public:
  Engine(Medium& medium, RescueSink& sink, BlockMap& map,
         const RescuePlan& plan)
      : medium_(medium),
        sink_(sink),
        map_(map),
        plan_(plan),
        sector_(std::max(medium.SectorSize(), 1)),
        buffer_(kLargestBlock) {}

  RescueEnd Run() {
    const ByteRange& d = plan_.domain;
    // Bad sectors of an earlier run are read once more.
    for (const ByteRange& bad : map_.Ranges(ByteState::kBad, d.first, d.end)) {
      map_.Mark(bad.first, bad.end - bad.first, ByteState::kUnscraped);
    }
    if (Copy() && Delimit() && Trim() && Scrape() && Retry()) {
      SetStatus(ByteState::kDone, d.end, 1);
      return RescueEnd::kDone;
    }
    return ended_ ? RescueEnd::kSourceEnded : RescueEnd::kStopped;
  }

 private:
  void SetStatus(ByteState phase, std::int64_t at, int pass) {
    map_.status = {at, static_cast<char>(phase), pass};
  }

  // Reads [at, end), at most one buffer, continuing short reads. Marks
  // what it reads as done and hands it on; *reached is where it stopped.
  Got ReadRange(std::int64_t at, std::int64_t end, std::int64_t* reached) {
    *reached = at;
    while (*reached < end) {
      map_.status.position = *reached;
      if (sink_.StopRequested()) return Got::kStopped;
      int want = static_cast<int>(end - *reached);
      int got = medium_.Read(*reached, buffer_.data(), want);
      if (got > 0) {
        got = std::min(got, want);
        sink_.Copied(*reached, buffer_.data(), got);
        map_.Mark(*reached, got, ByteState::kDone);
        *reached += got;
      }
      sink_.Progress(map_, phase_);
      if (got < 0) return Got::kFailed;
      if (got == 0) {
        ended_ = true;
        return Got::kEnd;
      }
    }
    return Got::kAll;
  }

  // Reads the one sector [at, end) on its own; what fails of it is bad.
  // Returns false when the rescue must end.
  bool ReadSector(std::int64_t at, std::int64_t end, bool* bad) {
    std::int64_t reached;
    Got got = ReadRange(at, end, &reached);
    *bad = got == Got::kFailed;
    if (*bad) {
      map_.Mark(reached, end - reached, ByteState::kBad);
      sink_.Unreadable(reached, end - reached);
    }
    return got == Got::kAll || got == Got::kFailed;
  }

  std::int64_t SectorEnd(std::int64_t at, std::int64_t limit) const {
    return std::min(limit, AlignDown(at, sector_) + sector_);
  }

  bool FailedAt(std::int64_t at) const {
    if (at < plan_.domain.first || at >= plan_.domain.end) return false;
    std::optional<ByteState> state = map_.StateAt(at);
    return state && *state != ByteState::kDone && *state != ByteState::kUntried;
  }

  // The copying phase proper: forward over the untried bytes.
  bool Copy() {
    phase_ = RescuePhase::kCopying;
    const ByteRange& d = plan_.domain;
    std::int64_t at = d.first;
    std::int64_t skip = 0;
    std::int64_t block = kCopyBlock;
    while (std::optional<ByteRange> area =
               map_.Next(ByteState::kUntried, at, d.end)) {
      at = area->first;
      std::int64_t end = std::min(AlignUp(at + 1, block), area->end);
      SetStatus(ByteState::kUntried, at, 1);
      std::int64_t reached;
      Got got = ReadRange(at, end, &reached);
      if (got == Got::kEnd || got == Got::kStopped) return false;
      if (got == Got::kAll) {
        skip = 0;
        block = std::min(2 * block, kLargestBlock);
        at = end;
        continue;
      }
      block = kCopyBlock;
      if (plan_.in_order) {
        if (!SettleInOrder(reached, end)) return false;
        at = end;
      } else {
        map_.Mark(reached, end - reached, ByteState::kUntrimmed);
        skip = skip == 0 ? kFirstSkip : std::min(2 * skip, kLastSkip);
        at = std::min(AlignUp(end + skip, kCopyBlock), d.end);
      }
    }
    return true;
  }

  // Reads [first, end) after a failed block, sector by sector, each sector
  // up to 1 + retries times, before the rescue goes on.
  bool SettleInOrder(std::int64_t first, std::int64_t end) {
    for (std::int64_t at = first; at < end;) {
      std::int64_t sector_end = SectorEnd(at, end);
      std::int64_t reached = at;
      Got got = Got::kFailed;
      for (int attempt = 0; attempt <= plan_.retries && got == Got::kFailed;
           ++attempt) {
        got = ReadRange(reached, sector_end, &reached);
      }
      if (got == Got::kEnd || got == Got::kStopped) return false;
      if (got == Got::kFailed) {
        map_.Mark(reached, sector_end - reached, ByteState::kBad);
        sink_.Unreadable(reached, sector_end - reached);
      }
      at = sector_end;
    }
    return true;
  }

  // Reads [first, end) in large blocks from its end backward, up to a
  // failed block, which is left untrimmed. Returns where the unread rest
  // ends: `first` when all was read, -1 when the rescue must end.
  std::int64_t ReadBackward(std::int64_t first, std::int64_t end) {
    while (end > first) {
      std::int64_t start = std::max(first, AlignDown(end - 1, kCopyBlock));
      std::int64_t reached;
      Got got = ReadRange(start, end, &reached);
      if (got == Got::kEnd || got == Got::kStopped) return -1;
      if (got == Got::kFailed) {
        map_.Mark(reached, end - reached, ByteState::kUntrimmed);
        return start;
      }
      end = start;
    }
    return first;
  }

  // Reads [first, end) in large blocks forward, up to a failed block,
  // which is left untrimmed. Returns where the unread rest begins: `end`
  // when all was read, -1 when the rescue must end.
  std::int64_t ReadForward(std::int64_t first, std::int64_t end) {
    while (first < end) {
      std::int64_t stop = std::min(end, AlignUp(first + 1, kCopyBlock));
      std::int64_t reached;
      Got got = ReadRange(first, stop, &reached);
      if (got == Got::kEnd || got == Got::kStopped) return -1;
      if (got == Got::kFailed) {
        map_.Mark(reached, stop - reached, ByteState::kUntrimmed);
        return stop;
      }
      first = stop;
    }
    return end;
  }

  // The areas that the copying skipped: each is read from the edges that
  // may border good data, and what stays unread goes to trimming.
  bool Delimit() {
    const ByteRange& d = plan_.domain;
    std::int64_t at = d.first;
    while (std::optional<ByteRange> area =
               map_.Next(ByteState::kUntried, at, d.end)) {
      bool large = area->end - area->first >= kProbedArea;
      SetStatus(ByteState::kUntried, area->end, 2);
      std::int64_t right = area->end;
      if (large || !FailedAt(area->end)) {
        right = ReadBackward(area->first, area->end);
        if (right < 0) return false;
      }
      std::int64_t left = area->first;
      if (right > left && (large || !FailedAt(left - 1))) {
        left = ReadForward(left, right);
        if (left < 0) return false;
      }
      if (left < right) map_.Mark(left, right - left, ByteState::kUntrimmed);
      at = area->end;
    }
    return true;
  }

  bool Trim() {
    phase_ = RescuePhase::kTrimming;
    const ByteRange& d = plan_.domain;
    std::int64_t at = d.first;
    while (std::optional<ByteRange> area =
               map_.Next(ByteState::kUntrimmed, at, d.end)) {
      SetStatus(ByteState::kUntrimmed, area->first, 1);
      std::int64_t front = area->first;
      bool bad = false;
      while (front < area->end && !bad) {
        std::int64_t end = SectorEnd(front, area->end);
        if (!ReadSector(front, end, &bad)) return false;
        front = end;
      }
      std::int64_t back = area->end;
      bad = false;
      while (back > front && !bad) {
        std::int64_t start = std::max(front, AlignDown(back - 1, sector_));
        if (!ReadSector(start, back, &bad)) return false;
        back = start;
      }
      if (front < back) {
        map_.Mark(front, back - front, ByteState::kUnscraped);
      }
      at = area->end;
    }
    return true;
  }

  bool Scrape() {
    phase_ = RescuePhase::kScraping;
    const ByteRange& d = plan_.domain;
    std::int64_t at = d.first;
    while (std::optional<ByteRange> area =
               map_.Next(ByteState::kUnscraped, at, d.end)) {
      SetStatus(ByteState::kUnscraped, area->first, 1);
      for (std::int64_t front = area->first; front < area->end;) {
        std::int64_t end = SectorEnd(front, area->end);
        bool bad;
        if (!ReadSector(front, end, &bad)) return false;
        front = end;
      }
      at = area->end;
    }
    return true;
  }

  // The sectors of [first, end), forward or backward.
  std::vector<ByteRange> Sectors(const ByteRange& range, bool forward) const {
    std::vector<ByteRange> sectors;
    for (std::int64_t at = range.first; at < range.end;) {
      std::int64_t end = SectorEnd(at, range.end);
      sectors.push_back({at, end});
      at = end;
    }
    if (!forward) std::reverse(sectors.begin(), sectors.end());
    return sectors;
  }

  bool Retry() {
    // In order, each sector had its retries when it failed.
    if (plan_.in_order) return true;
    phase_ = RescuePhase::kRetrying;
    const ByteRange& d = plan_.domain;
    for (int pass = 1; pass <= plan_.retries; ++pass) {
      std::vector<ByteRange> bad = map_.Ranges(ByteState::kBad, d.first, d.end);
      bool forward = pass % 2 == 1;
      if (!forward) std::reverse(bad.begin(), bad.end());
      for (const ByteRange& range : bad) {
        for (const ByteRange& sector : Sectors(range, forward)) {
          SetStatus(ByteState::kBad, sector.first, pass);
          bool still_bad;
          if (!ReadSector(sector.first, sector.end, &still_bad)) return false;
        }
      }
    }
    return true;
  }

  Medium& medium_;
  RescueSink& sink_;
  BlockMap& map_;
  const RescuePlan& plan_;
  const std::int64_t sector_;
  std::vector<unsigned char> buffer_;
  RescuePhase phase_ = RescuePhase::kCopying;
  bool ended_ = false;
};

}  // namespace

RescueEnd Rescue(Medium& medium, RescueSink& sink, BlockMap& map,
                 const RescuePlan& plan) {
  return Engine(medium, sink, map, plan).Run();
}

}  // namespace ferrix
