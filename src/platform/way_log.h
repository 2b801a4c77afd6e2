// Which ways of moving bytes a run took, for the tests: a test build appends
// the name of each way, once, to the file that FERRIX_WAY_LOG names, so that
// a test fails when a fast way is lost without the bytes showing it. A
// user's build records nothing.
#pragma once

#include <string_view>

namespace ferrix {

// Records that bytes moved by `way` ("clone", "kernel-copy", "sendfile",
// "blocks", "holes", "direct-writes", "direct-reads", "io_uring",
// "plain-queue").
void NoteWayTaken(std::string_view way);

// True where a test build asks the direct transfers to use their plain
// queue, so that the fallback is tested where io_uring is offered too.
bool PlainQueueAsked();

}  // namespace ferrix
