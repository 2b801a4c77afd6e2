// Which ways of moving bytes a run took, for the tests: the tests' program
// appends the name of each way, once, to the file its knob names, so that a
// test fails when a fast way is lost without the bytes showing it. The
// installed program records nothing.
#pragma once

#include <string>
#include <string_view>

namespace ferrix {

// Records that bytes moved by `way` ("clone", "kernel-copy", "sendfile",
// "blocks", "holes", "punch", "system", "direct-writes", "direct-reads",
// "io_uring", "plain-queue").
void NoteWayTaken(std::string_view way);

// The knobs of the ways, defined with the others of src/run/test_knobs.h by
// each executable: the file the ways go to, empty for none, and whether the
// direct requests are to use their plain queue where io_uring is offered
// too, so that the fallback is tested.
std::string WayLogKnob();
bool PlainQueueKnob();

}  // namespace ferrix
