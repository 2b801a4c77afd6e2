// What a rescue remembers from one step of its run to the next: the map of
// every byte of the source, the range the run settles, when its map file
// was last written and how the rescue ended. The caller owns it, so that a
// test can make one and drive its clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "rescue/block_map.h"
#include "rescue/rescue_engine.h"

namespace ferrix {

class RescueState {
 public:
  using Clock = std::chrono::steady_clock;

  // A run over the bytes of `domain`, with `map` of the whole source, that
  // writes its map file at least every `save_interval`, counted from
  // `start`.
  RescueState(BlockMap map, ByteRange domain, Clock::duration save_interval,
              Clock::time_point start);

  BlockMap& map() { return map_; }
  const BlockMap& map() const { return map_; }
  const ByteRange& domain() const { return domain_; }

  // Marks every byte of the domain untried again, for a destination that
  // needs each of them written, in order.
  void ForgetDomain();

  // Marks the done bytes of the domain within `range` untried again, for a
  // destination that did not keep them. The map's status then tells the
  // copying of its first untried byte, never a finished rescue, so that a
  // later run, ours or another tool's, goes on with them.
  void ForgetDone(ByteRange range);

  // The bytes of the domain whose fate is settled: copied or unreadable.
  std::int64_t SettledBytes() const;

  // The bytes of the domain found unreadable.
  std::int64_t UnreadableBytes() const;

  // The bytes of the domain that were settled before this run.
  std::int64_t settled_before() const { return settled_before_; }

  // The bytes of the domain still to be read: how many, and the span from
  // the first of them to the last. Nothing when every byte is settled.
  // `to_unknown_end` tells that they reach to the end of a source of
  // unknown size that no read has found yet: the count and the span's end
  // are then only bounds.
  struct PendingBytes {
    std::int64_t bytes = 0;
    ByteRange span;
    bool to_unknown_end = false;
  };
  std::optional<PendingBytes> Pending() const;

  // True when the map file is due to be written at `now`.
  bool SaveDue(Clock::time_point now) const;

  // Notes that the map file was written at `now`, successfully or not.
  void Saved(Clock::time_point now, bool written);

  // False when the last write of the map file failed.
  bool saved() const { return saved_; }

  // Where the domain's first byte lands in the destination, once known;
  // the map's heading tells it.
  std::optional<std::int64_t> placed_at;

  // How the rescue ended; nothing before it ran.
  std::optional<RescueEnd> end;

  // Why the last write of the map file failed, for the user.
  std::string save_failure;

  // Why the last write of the page of -mapview failed; empty when it was
  // written.
  std::string page_failure;

 private:
  BlockMap map_;
  ByteRange domain_;
  Clock::duration save_interval_;
  Clock::time_point last_save_;
  bool saved_ = true;
  // The map's done and bad bytes outside the domain, which the run leaves.
  std::int64_t done_outside_ = 0;
  std::int64_t bad_outside_ = 0;
  std::int64_t settled_before_ = 0;
};

}  // namespace ferrix
