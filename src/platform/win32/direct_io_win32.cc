// Windows writes and reads its drives through the sector I/O of the
// platform backend, which takes whole sectors in its own requests.
#include "platform/direct_transfer.h"

namespace ferrix {

std::unique_ptr<DirectDevice> OpenDirectDevice(FileHandle, bool) {
  return nullptr;
}

}  // namespace ferrix
