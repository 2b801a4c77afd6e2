// What a test may set from outside the program, which the installed program
// never reads. The library declares it; each executable links one of two
// definitions: the program src/run/test_knobs_none.cc, which reads
// nothing, and the tests' own program and units tests/knobs/test_knobs_env.cc,
// which reads the environment. The knob's name is then in no file that is
// installed.
#pragma once

#include <chrono>
#include <optional>

namespace ferrix {

// The interval between the rescue's map saves that a test asks for, so that
// it sees periodic saves at once; nothing where none is asked.
std::optional<std::chrono::milliseconds> MapIntervalKnob();

}  // namespace ferrix
