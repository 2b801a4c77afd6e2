/*
 * Writes a block at the destination's file pointer; a short write ends the run.
 */
#include "copy/write_destination.h"

#include "platform/platform.h"
#include "run/end_run.h"
#include "run/run_state.h"

namespace ferrix {

void WriteDestination(const unsigned char* data, int count) {
  if (WriteBlock(run.destFile, data, count) != count) {
    FailRunWithName("Cannot write ", run.destName);
  }
}

}  // namespace ferrix
