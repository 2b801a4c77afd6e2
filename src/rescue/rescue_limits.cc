/*
 * Decides whether a rescue stops for too many unreadable bytes or for too long without a good
 * read.
 */
#include "rescue/rescue_limits.h"

namespace ferrix {

RescueLimits::RescueLimits(std::int64_t max_bad, std::chrono::seconds timeout,
                           Clock::time_point start)
    : max_bad_(max_bad), timeout_(timeout), last_good_(start) {}

bool RescueLimits::Reached(std::int64_t bad, Clock::time_point now) const {
  // The bad count must pass max_bad, so a max_bad of 0 stops at the first bad byte.
  if (max_bad_ >= 0 && bad > max_bad_) return true;
  return timeout_.count() > 0 && now - last_good_ >= timeout_;
}

}  // namespace ferrix
