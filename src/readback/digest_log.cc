/*
 * Splits written bytes along a unit grid. Each whole unit is hashed in one call seeded with its
 * position. Parts of a unit are gathered in a stream until the unit ends or a write jumps
 * elsewhere. Each finished piece is added to its block's sum and noted as a range. Ranges() then
 * lists what to read back, and a second log fed those bytes must reach the same sums.
 */
#include "readback/digest_log.h"

#include <algorithm>

namespace ferrix {

Digest DigestOf(const unsigned char* data, std::size_t count,
                std::int64_t position) {
  return HashBytes(data, count, static_cast<std::uint64_t>(position));
}

DigestLog::DigestLog(std::int64_t first, std::int64_t grid, std::int64_t unit,
                     std::int64_t block)
    : first_(first), grid_(grid), unit_(unit), block_(block) {
  base_ = UnitFirst(first);
}

DigestLog::~DigestLog() = default;

std::int64_t DigestLog::UnitFirst(std::int64_t at) const {
  // C++ % keeps the dividend's sign, so a negative remainder is lifted by unit_: with grid 100,
  // unit 512 and at 50, into is -50, which becomes 462, giving -412, the boundary below.
  std::int64_t into = (at - grid_) % unit_;
  return at - (into < 0 ? into + unit_ : into);
}

// Block 0 starts at base_, which may lie before first_, so its first byte is clamped to first_.
std::int64_t DigestLog::BlockFirst(std::size_t index) const {
  return std::max(first_, base_ + static_cast<std::int64_t>(index) * block_);
}

std::int64_t DigestLog::BlockEnd(std::size_t index) const {
  return base_ + (static_cast<std::int64_t>(index) + 1) * block_;
}

void DigestLog::AddSums(const DigestLog& other) {
  if (other.sums_.size() > sums_.size()) sums_.resize(other.sums_.size());
  for (std::size_t i = 0; i < other.sums_.size(); ++i) {
    sums_[i].Add(other.sums_[i]);
  }
}

void DigestLog::Record(std::int64_t first, std::int64_t end,
                       const Digest& digest) {
  std::size_t index = BlockOf(first);
  if (index >= sums_.size()) sums_.resize(index + 1);
  sums_[index].Add(digest);
  std::int64_t unit_first = UnitFirst(first);
  bool whole = first == unit_first && end == unit_first + unit_;
  // Whole units that meet make one range, whichever way the writes went;
  // a part of a unit stays a range of its own.
  if (whole && !ranges_.empty() && ranges_.back().whole_units) {
    DigestedRange& last = ranges_.back();
    if (last.end == first) {
      last.end = end;
      return;
    }
    if (last.first == end) {
      last.first = first;
      return;
    }
  }
  ranges_.push_back({first, end, whole});
}

void DigestLog::Add(std::int64_t at, const unsigned char* data,
                    std::int64_t count) {
  while (count > 0) {
    std::int64_t unit_end = UnitFirst(at) + unit_;
    std::int64_t take = std::min(count, unit_end - at);
    // A write that does not continue the open part ends that part first, so one part never spans a
    // gap.
    if (open_ && open_end_ != at) Finish();
    if (!open_ && take == unit_ && unit_end - unit_ == at) {
      Record(at, unit_end, DigestOf(data, static_cast<std::size_t>(take), at));
    } else {
      if (!open_) {
        stream_.Reset(static_cast<std::uint64_t>(at));
        open_ = true;
        open_first_ = at;
      }
      stream_.Update(data, static_cast<std::size_t>(take));
      open_end_ = at + take;
      if (open_end_ == unit_end) Finish();
    }
    at += take;
    data += take;
    count -= take;
  }
}

void DigestLog::Finish() {
  if (!open_) return;
  open_ = false;
  Record(open_first_, open_end_, stream_.Result());
}

std::vector<DigestedRange> DigestLog::Ranges() const {
  std::vector<DigestedRange> ranges = ranges_;
  std::sort(ranges.begin(), ranges.end(),
            [](const DigestedRange& a, const DigestedRange& b) {
              return a.first < b.first;
            });
  return ranges;
}

}  // namespace ferrix
