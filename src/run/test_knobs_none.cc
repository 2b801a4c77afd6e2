/*
 * Each knob answers empty or false, so the installed program reads no test setting.
 */
#include "platform/way_log.h"
#include "run/test_knobs.h"

namespace ferrix {

std::optional<std::chrono::milliseconds> MapIntervalKnob() { return {}; }

std::string WayLogKnob() { return {}; }

bool PlainQueueKnob() { return false; }

}  // namespace ferrix
