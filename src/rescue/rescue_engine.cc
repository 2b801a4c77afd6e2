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
// through, and is left to the sweep; from this size on its edges are still
// read in large blocks first, as it may hold much good data.
constexpr std::int64_t kProbedArea = 1 << 20;
// The sweep reads in clusters of this many sectors, within kLargestBlock and
// kLargestCluster: one failed read per cluster finds the good islands of a
// bad area before any sector of it is read on its own. A failed block of
// the copying is no larger than a cluster, so what it leaves between bad
// sectors is scraped before the areas that whole clusters left.
constexpr std::int64_t kClusterSectors = 128;
constexpr std::int64_t kLargestCluster = 1 << 20;

// The end of the `unit`-aligned block that holds `at`, at most `limit`,
// which lies above `at`. Computed so that no sum passes the largest number.
std::int64_t BlockEnd(std::int64_t at, std::int64_t unit, std::int64_t limit) {
  std::int64_t start = at - at % unit;
  return limit - start <= unit ? limit : start + unit;
}

// The start of the `unit`-aligned block that holds the byte before `end`,
// at least `floor`, which lies below `end`.
std::int64_t BlockStart(std::int64_t end, std::int64_t unit,
                        std::int64_t floor) {
  std::int64_t last = end - 1;
  return std::max(floor, last - last % unit);
}

bool Empty(const ByteRange& range) { return range.first >= range.end; }

// The block of `range` that a pass in that direction reads next: from its
// start up to the next multiple of `unit`, or from its end down to one.
ByteRange LeadingBlock(const ByteRange& range, std::int64_t unit,
                       bool forward) {
  if (forward) return {range.first, BlockEnd(range.first, unit, range.end)};
  return {BlockStart(range.end, unit, range.first), range.end};
}

// What a pass in that direction has still before it in `range` once it is
// done with `block`, a part of it.
ByteRange Beyond(const ByteRange& range, const ByteRange& block, bool forward) {
  if (forward) return {block.end, range.end};
  return {range.first, block.first};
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
        forward_(plan.in_order || !plan.reverse),
        sector_(std::max(medium.SectorSize(), 1)),
        cluster_(std::clamp(kClusterSectors * sector_, kLargestBlock,
                            kLargestCluster)),
        buffer_(static_cast<std::size_t>(cluster_)) {}

  RescueEnd Run() {
    const ByteRange& d = plan_.domain;
    if (Copy() && Delimit() && Sweep() && Trim()) {
      if (plan_.no_scrape && map_.Next(ByteState::kUnscraped, d.first, d.end)) {
        SetStatus(ByteState::kUnscraped, forward_ ? d.first : DomainEnd(), 1);
        return RescueEnd::kUnscraped;
      }
      if (Scrape() && Retry()) {
        SetStatus(ByteState::kDone, DomainEnd(), 1);
        return RescueEnd::kDone;
      }
    }
    return ended_ ? RescueEnd::kSourceEnded : RescueEnd::kStopped;
  }

 private:
  void SetStatus(ByteState phase, std::int64_t at, int pass) {
    map_.status = {at, static_cast<char>(phase), pass};
  }

  // The next run of bytes in `state` that a pass in the rescue's direction
  // meets within `range`.
  std::optional<ByteRange> NextArea(ByteState state, const ByteRange& range,
                                    bool forward) const {
    return forward ? map_.Next(state, range.first, range.end)
                   : map_.Last(state, range.first, range.end);
  }

  // Reads `range`, a buffer at a time, continuing short reads. Marks what
  // it reads as done and hands it on; *reached is where it stopped. Where
  // it finds the end of a source of unknown size, what it read is all there
  // is of the range.
  Got ReadRange(const ByteRange& range, std::int64_t* reached) {
    *reached = range.first;
    while (*reached < range.end) {
      map_.status.position = *reached;
      if (sink_.StopRequested()) return Got::kStopped;
      int want = static_cast<int>(std::min<std::int64_t>(
          range.end - *reached, static_cast<std::int64_t>(buffer_.size())));
      int got = medium_.Read(*reached, buffer_.data(), want);
      // A read that a stop cut short failed nothing: its bytes stay as the
      // map had them.
      if (got == kReadStopped) return Got::kStopped;
      if (got > 0) {
        got = std::min(got, want);
        sink_.Copied(*reached, buffer_.data(), got);
        map_.Mark(*reached, got, ByteState::kDone);
        *reached += got;
      }
      if (got == 0 && EndFound(*reached)) {
        sink_.Progress(map_, phase_);
        return Got::kAll;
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

  // A read found nothing at `at`. Of a source whose size is unknown, that
  // is where it ends, or before: nothing from there on is read, and true is
  // returned. Not so where bytes from there on were read before: then the
  // source ended early, as one of known size that ends before its size.
  bool EndFound(std::int64_t at) {
    if (!map_.end_unknown() || map_.Next(ByteState::kDone, at, map_.size())) {
      return false;
    }
    map_.EndAt(at);
    return true;
  }

  // The end of the domain, as far as the source reaches.
  std::int64_t DomainEnd() const {
    return std::min(plan_.domain.end, map_.size());
  }

  // Reads the one sector `sector` on its own; what fails of it is bad.
  // Returns false when the rescue must end.
  bool ReadSector(const ByteRange& sector, bool* bad) {
    std::int64_t reached;
    Got got = ReadRange(sector, &reached);
    *bad = got == Got::kFailed;
    if (*bad) {
      map_.Mark(reached, sector.end - reached, ByteState::kBad);
      sink_.Unreadable(reached, sector.end - reached);
    }
    return got == Got::kAll || got == Got::kFailed;
  }

  // Reads `block` in one go; what fails of it is left to trimming. Returns
  // false when the rescue must end, and sets *failed.
  bool ReadBlock(const ByteRange& block, bool* failed) {
    std::int64_t reached;
    Got got = ReadRange(block, &reached);
    *failed = got == Got::kFailed;
    if (*failed) {
      map_.Mark(reached, block.end - reached, ByteState::kUntrimmed);
    }
    return got == Got::kAll || got == Got::kFailed;
  }

  bool InDomain(std::int64_t at) const {
    return at >= plan_.domain.first && at < plan_.domain.end;
  }

  // True when a read of the byte at `at` failed, in this run or before.
  bool FailedAt(std::int64_t at) const {
    if (!InDomain(at)) return false;
    std::optional<ByteState> state = map_.StateAt(at);
    return state && *state != ByteState::kDone && *state != ByteState::kUntried;
  }

  bool BadAt(std::int64_t at) const {
    return InDomain(at) && map_.StateAt(at) == ByteState::kBad;
  }

  // The copying phase proper: over the untried bytes, skipping ahead after
  // a failure.
  bool Copy() {
    phase_ = RescuePhase::kCopying;
    ByteRange rest = plan_.domain;
    std::int64_t skip = 0;
    std::int64_t block = kCopyBlock;
    while (std::optional<ByteRange> area =
               NextArea(ByteState::kUntried, rest, forward_)) {
      ByteRange read = LeadingBlock(*area, block, forward_);
      SetStatus(ByteState::kUntried, read.first, 1);
      std::int64_t reached;
      Got got = ReadRange(read, &reached);
      if (got == Got::kEnd || got == Got::kStopped) return false;
      rest = Beyond(rest, read, forward_);
      if (got == Got::kAll) {
        skip = 0;
        block = std::min(2 * block, kLargestBlock);
        continue;
      }
      block = kCopyBlock;
      if (plan_.in_order) {
        if (!SettleInOrder({reached, read.end})) return false;
        continue;
      }
      map_.Mark(reached, read.end - reached, ByteState::kUntrimmed);
      skip = skip == 0 ? kFirstSkip : std::min(2 * skip, kLastSkip);
      rest = SkipInto(rest, skip);
    }
    return true;
  }

  // `rest` without its leading `skip` bytes, up to a multiple of
  // kCopyBlock.
  ByteRange SkipInto(const ByteRange& rest, std::int64_t skip) const {
    if (rest.end - rest.first <= skip) return {rest.end, rest.end};
    if (forward_) {
      std::int64_t at = rest.first + skip;
      if (at % kCopyBlock != 0) at = BlockEnd(at, kCopyBlock, rest.end);
      return {at, rest.end};
    }
    std::int64_t end = rest.end - skip;
    return {rest.first, std::max(rest.first, end - end % kCopyBlock)};
  }

  // Reads `range` after a failed block, sector by sector, each sector up
  // to 1 + retries times, before the rescue goes on.
  bool SettleInOrder(const ByteRange& range) {
    for (ByteRange left = range; !Empty(left);) {
      ByteRange sector = LeadingBlock(left, sector_, true);
      std::int64_t reached = sector.first;
      Got got = ReadRange(sector, &reached);
      // Counted so that the largest number of retries still ends.
      for (int retried = 0; retried < plan_.retries && got == Got::kFailed;
           ++retried) {
        got = ReadRange({reached, sector.end}, &reached);
      }
      if (got == Got::kEnd || got == Got::kStopped) return false;
      if (got == Got::kFailed) {
        map_.Mark(reached, sector.end - reached, ByteState::kBad);
        sink_.Unreadable(reached, sector.end - reached);
      }
      left = Beyond(left, sector, true);
    }
    return true;
  }

  // Reads `*left` in large blocks in the direction given, up to a failed
  // block, and takes what it read or failed off `*left`. Returns false when
  // the rescue must end.
  bool ReadUpToFailure(ByteRange* left, bool forward) {
    bool failed = false;
    while (!Empty(*left) && !failed) {
      ByteRange block = LeadingBlock(*left, kCopyBlock, forward);
      if (!ReadBlock(block, &failed)) return false;
      *left = Beyond(*left, block, forward);
    }
    return true;
  }

  // The areas that the copying skipped: each is read from the edges that
  // may border good data, up to the failures that bound its bad part.
  bool Delimit() {
    ByteRange rest = plan_.domain;
    while (std::optional<ByteRange> area =
               NextArea(ByteState::kUntried, rest, forward_)) {
      bool large = area->end - area->first >= kProbedArea;
      // The copying met the area from its near side, behind a failure; its
      // far side may border good data and is read first.
      std::int64_t far = forward_ ? area->end : area->first - 1;
      std::int64_t near = forward_ ? area->first - 1 : area->end;
      SetStatus(ByteState::kUntried, forward_ ? area->end : area->first, 2);
      ByteRange left = *area;
      if (large || !FailedAt(far)) {
        if (!ReadUpToFailure(&left, !forward_)) return false;
      }
      if (!Empty(left) && (large || !FailedAt(near))) {
        if (!ReadUpToFailure(&left, forward_)) return false;
      }
      rest = Beyond(rest, *area, forward_);
    }
    return true;
  }

  // What no read has reached yet, in clusters.
  bool Sweep() {
    ByteRange rest = plan_.domain;
    while (std::optional<ByteRange> area =
               NextArea(ByteState::kUntried, rest, forward_)) {
      ByteRange cluster = LeadingBlock(*area, cluster_, forward_);
      SetStatus(ByteState::kUntried, cluster.first, 3);
      bool failed;
      if (!ReadBlock(cluster, &failed)) return false;
      rest = Beyond(rest, cluster, forward_);
    }
    return true;
  }

  // Reads `*left` sector by sector in the direction given, and takes what
  // it read off `*left`. A bad sector ends the edge when no good one came
  // since the last bad one: a lone bad sector is passed, so that good data
  // between nearby bad spots is not left to the scraping, and two in a row
  // mark a bad area, into which the edge does not go further.
  bool TrimEdge(ByteRange* left, bool forward) {
    bool good_since_bad = false;
    while (!Empty(*left)) {
      ByteRange sector = LeadingBlock(*left, sector_, forward);
      bool bad;
      if (!ReadSector(sector, &bad)) return false;
      *left = Beyond(*left, sector, forward);
      if (bad && !good_since_bad) break;
      good_since_bad = !bad;
    }
    return true;
  }

  bool Trim() {
    phase_ = RescuePhase::kTrimming;
    ByteRange rest = plan_.domain;
    while (std::optional<ByteRange> area =
               NextArea(ByteState::kUntrimmed, rest, forward_)) {
      SetStatus(ByteState::kUntrimmed, area->first, 1);
      ByteRange left = *area;
      for (bool forward : {forward_, !forward_}) {
        // An edge next to a bad sector is most likely bad itself.
        if (Empty(left) || BadAt(forward ? left.first - 1 : left.end)) {
          continue;
        }
        if (!TrimEdge(&left, forward)) return false;
      }
      if (!Empty(left)) {
        map_.Mark(left.first, left.end - left.first, ByteState::kUnscraped);
      }
      rest = Beyond(rest, *area, forward_);
    }
    return true;
  }

  // Reads each sector of `range` on its own, in the direction given.
  bool ReadSectors(ByteRange range, bool forward) {
    while (!Empty(range)) {
      ByteRange sector = LeadingBlock(range, sector_, forward);
      bool bad;
      if (!ReadSector(sector, &bad)) return false;
      range = Beyond(range, sector, forward);
    }
    return true;
  }

  bool Scrape() {
    phase_ = RescuePhase::kScraping;
    for (bool small : {true, false}) {
      ByteRange rest = plan_.domain;
      while (std::optional<ByteRange> area =
                 NextArea(ByteState::kUnscraped, rest, forward_)) {
        if ((area->end - area->first < cluster_) == small) {
          SetStatus(ByteState::kUnscraped, area->first, 1);
          if (!ReadSectors(*area, forward_)) return false;
        }
        rest = Beyond(rest, *area, forward_);
      }
    }
    return true;
  }

  bool Retry() {
    // In order, each sector had its retries when it failed.
    if (plan_.in_order) return true;
    phase_ = RescuePhase::kRetrying;
    const ByteRange& d = plan_.domain;
    // Counted so that the largest number of passes still ends; they end
    // sooner once no bad sector is left.
    for (int done = 0; done < plan_.retries; ++done) {
      const int pass = done + 1;
      std::vector<ByteRange> bad = map_.Ranges(ByteState::kBad, d.first, d.end);
      if (bad.empty()) break;
      // The first pass runs as the others did: sectors that heal after a
      // rest come back in the order the rescue reads everything else.
      bool forward = (pass % 2 == 1) == forward_;
      if (!forward) std::reverse(bad.begin(), bad.end());
      for (const ByteRange& range : bad) {
        SetStatus(ByteState::kBad, forward ? range.first : range.end, pass);
        if (!ReadSectors(range, forward)) return false;
      }
    }
    return true;
  }

  Medium& medium_;
  RescueSink& sink_;
  BlockMap& map_;
  const RescuePlan& plan_;
  const bool forward_;
  const std::int64_t sector_;
  const std::int64_t cluster_;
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
