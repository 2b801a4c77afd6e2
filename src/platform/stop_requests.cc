/*
 * Classifies each stop request by its time since the first one, which is kept for good.
 */
#include "platform/stop_requests.h"

namespace ferrix {

StopRequests::Taken StopRequests::Take(Clock::time_point now) {
  if (!first_) {
    first_ = now;
    return Taken::kStop;
  }
  return now - *first_ < kTogether ? Taken::kSame : Taken::kAtOnce;
}

}  // namespace ferrix
