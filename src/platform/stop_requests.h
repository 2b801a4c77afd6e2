// How the requests to stop that reach a run are taken, the same on every
// system: the first asks the run to stop at its next read; those that come
// with it are the same request, as when a supervisor (GNU timeout among
// them) sends its signal to the process and then to its group; one that
// comes a second or more after the first was taken is a person asking
// again, and ends the run at once. The clock is handed in, so that a test
// drives it. One caller at a time.
#pragma once

#include <chrono>
#include <optional>

namespace ferrix {

class StopRequests {
 public:
  using Clock = std::chrono::steady_clock;

  // How long after the first request others still count as the same.
  static constexpr std::chrono::seconds kTogether{1};

  enum class Taken {
    kStop,    // the first: the run stops at its next read
    kSame,    // came with the first, and asks nothing more
    kAtOnce,  // the run ends at once
  };

  // Takes a request that came at `now`.
  Taken Take(Clock::time_point now);

 private:
  std::optional<Clock::time_point> first_;
};

}  // namespace ferrix
