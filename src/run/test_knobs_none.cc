#include "run/test_knobs.h"

namespace ferrix {

std::optional<std::chrono::milliseconds> MapIntervalKnob() { return {}; }

}  // namespace ferrix
