// The knobs of the tests' builds, from the environment:
// FERRIX_MAP_INTERVAL_MS, the interval of the rescue's map saves;
// FERRIX_WAY_LOG, the file the ways a run took go to; FERRIX_PLAIN_QUEUE,
// set for direct requests one at a time.
#include <cstdlib>

#include "platform/way_log.h"
#include "run/test_knobs.h"

namespace ferrix {

std::optional<std::chrono::milliseconds> MapIntervalKnob() {
  const char* ms = std::getenv("FERRIX_MAP_INTERVAL_MS");
  if (ms == nullptr) return {};
  return std::chrono::milliseconds(std::atoll(ms));
}

std::string WayLogKnob() {
  const char* log = std::getenv("FERRIX_WAY_LOG");
  return log == nullptr ? std::string() : log;
}

bool PlainQueueKnob() { return std::getenv("FERRIX_PLAIN_QUEUE") != nullptr; }

}  // namespace ferrix
