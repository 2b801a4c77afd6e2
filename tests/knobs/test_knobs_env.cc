// The knobs of the tests' builds, from the environment:
// FERRIX_MAP_INTERVAL_MS, the interval of the rescue's map saves.
#include <cstdlib>

#include "run/test_knobs.h"

namespace ferrix {

std::optional<std::chrono::milliseconds> MapIntervalKnob() {
  const char* ms = std::getenv("FERRIX_MAP_INTERVAL_MS");
  if (ms == nullptr) return {};
  return std::chrono::milliseconds(std::atoll(ms));
}

}  // namespace ferrix
