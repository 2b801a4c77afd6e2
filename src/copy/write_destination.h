#pragma once

namespace ferrix {

// Writes `count` bytes of `data` at the destination's file pointer, or ends
// the run with "Cannot write" when they cannot all be written.
void WriteDestination(const unsigned char* data, int count);

}  // namespace ferrix
