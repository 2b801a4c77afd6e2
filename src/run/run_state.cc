/*
 * Defines the run's shared record and transfer buffer, and closes its two files.
 */
#include "run/run_state.h"

namespace ferrix {

RunState run;
unsigned char TransferBuffer[BlockSize];

void CloseRunFiles() {
  for (FileHandle* file : {&run.sourceFile, &run.destFile}) {
    if (*file != NoFile) {
      CloseFile(*file);
      *file = NoFile;
    }
  }
}

}  // namespace ferrix
