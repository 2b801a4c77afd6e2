// When a rescue of a dying drive gives up on its own: once more than so
// many bytes were found unreadable, or once no read succeeded for so long.
// The clock is handed in, so that a test drives it.
#pragma once

#include <chrono>
#include <cstdint>

namespace ferrix {

class RescueLimits {
 public:
  using Clock = std::chrono::steady_clock;

  // `max_bad` below 0 and a `timeout` of 0 set no limit; `start` counts as
  // the time of a good read.
  RescueLimits(std::int64_t max_bad, std::chrono::seconds timeout,
               Clock::time_point start);

  // A read succeeded at `now`.
  void GoodRead(Clock::time_point now) { last_good_ = now; }

  // True when, with `bad` bytes unreadable at `now`, the rescue must stop.
  bool Reached(std::int64_t bad, Clock::time_point now) const;

 private:
  std::int64_t max_bad_;
  std::chrono::seconds timeout_;
  Clock::time_point last_good_;
};

}  // namespace ferrix
