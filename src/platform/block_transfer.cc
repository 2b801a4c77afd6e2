/*
 * Moves bytes a block at a time through one caller buffer, and writes runs of zeros from a
 * caller's zero buffer in pieces of at most its size.
 */
#include "platform/block_transfer.h"

#include <algorithm>

namespace ferrix {

TransferResult TransferByBlocks(FileHandle from, FileHandle to,
                                std::int64_t count, void* buffer,
                                int buffer_size, const BlockSeen& seen) {
  TransferResult result;
  while (result.moved < count) {
    int want = static_cast<int>(
        std::min<std::int64_t>(count - result.moved, buffer_size));
    int got = ReadBlock(from, buffer, want);
    // A read of 0 is the source's end: the loop stops short of `count` with no fault.
    if (got == 0) break;
    if (got < 0) {
      result.fault = TransferFault::kRead;
      break;
    }
    if (WriteBlock(to, buffer, got) != got) {
      result.fault = TransferFault::kWrite;
      break;
    }
    // `seen` gets each block only after its write succeeded, so a failed block is never shown.
    if (seen) seen(static_cast<const unsigned char*>(buffer), got);
    result.moved += got;
  }
  return result;
}

bool WriteZeroBlocks(FileHandle file, std::int64_t length, const void* zeros,
                     int zeros_size) {
  while (length > 0) {
    int count = static_cast<int>(std::min<std::int64_t>(length, zeros_size));
    if (WriteBlock(file, zeros, count) != count) return false;
    length -= count;
  }
  return true;
}

}  // namespace ferrix
