/*
 * Tracks a rescue's progress over one domain of a map of the whole source. The constructor counts
 * the done and bad bytes outside the domain once, so SettledBytes and UnreadableBytes give
 * domain-only totals from the map's whole-map counts. Pending scans the blocks afresh on each
 * call, and SaveDue with Saved paces writes of the map file from the start time.
 */
#include "rescue/rescue_state.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace ferrix {

RescueState::RescueState(BlockMap map, ByteRange domain,
                         Clock::duration save_interval, Clock::time_point start)
    : map_(std::move(map)),
      domain_(domain),
      save_interval_(save_interval),
      last_save_(start) {
  done_outside_ =
      map_.Bytes(ByteState::kDone) -
      map_.BytesWithin(ByteState::kDone, domain_.first, domain_.end);
  bad_outside_ = map_.Bytes(ByteState::kBad) -
                 map_.BytesWithin(ByteState::kBad, domain_.first, domain_.end);
  // Must follow the two outside counts, which SettledBytes subtracts.
  settled_before_ = SettledBytes();
}

void RescueState::ForgetDomain() {
  // The domain holds no settled bytes now, so none count as settled before this run.
  map_.Mark(domain_.first, domain_.end - domain_.first, ByteState::kUntried);
  settled_before_ = 0;
}

void RescueState::ForgetDone(ByteRange range) {
  range.first = std::max(range.first, domain_.first);
  range.end = std::min(range.end, domain_.end);
  if (range.first >= range.end) return;
  std::vector<ByteRange> done =
      map_.Ranges(ByteState::kDone, range.first, range.end);
  if (done.empty()) return;
  for (const ByteRange& lost : done) {
    map_.Mark(lost.first, lost.end - lost.first, ByteState::kUntried);
  }
  // What a later run does first is copying the untried bytes again.
  std::optional<ByteRange> untried =
      map_.Next(ByteState::kUntried, domain_.first, domain_.end);
  // The optional holds a value here, since the done bytes just marked untried lie within the
  // domain.
  map_.status = {untried->first, static_cast<char>(ByteState::kUntried), 1};
}

std::int64_t RescueState::SettledBytes() const {
  return map_.Bytes(ByteState::kDone) - done_outside_ + UnreadableBytes();
}

std::int64_t RescueState::UnreadableBytes() const {
  return map_.Bytes(ByteState::kBad) - bad_outside_;
}

std::optional<RescueState::PendingBytes> RescueState::Pending() const {
  std::optional<PendingBytes> found;
  for (const MapBlock& block : map_.blocks()) {
    std::int64_t first = std::max(block.first, domain_.first);
    std::int64_t end = std::min(block.first + block.size, domain_.end);
    if (first >= end || block.state == ByteState::kDone ||
        block.state == ByteState::kBad) {
      continue;
    }
    // Every unsettled piece joins one span from the first to the last; with untried blocks at
    // 10–20 and 50–60 in a domain of 0–100, bytes is 20 and the span 10–60.
    if (!found) found = PendingBytes{0, ByteRange{first, end}};
    found->bytes += end - first;
    found->span.end = end;
    // Each piece overwrites this, so only the last piece decides it.
    found->to_unknown_end = map_.end_unknown() && end == map_.size();
  }
  return found;
}

bool RescueState::SaveDue(Clock::time_point now) const {
  return now - last_save_ >= save_interval_;
}

void RescueState::Saved(Clock::time_point now, bool written) {
  last_save_ = now;
  saved_ = written;
}

}  // namespace ferrix
