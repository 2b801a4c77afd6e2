// How the bytes of a plain copy move, chosen once for the job from what
// the two files are. A regular file keeps the system's own ways (a clone,
// the kernel's copy, holes); a disk is written or read around the system's
// cache, at the speed of the disk, so that what was taken is what the disk
// holds and the progress counts that.
#pragma once

namespace ferrix {

// What a file of the copy is.
enum class FileKind {
  kRegular,
  // A disk or drive opened as a device.
  kDevice,
  // A pipe, a terminal or a character device: its bytes come or go in order.
  kStream,
};

enum class TransferWay {
  // The system's ways: TransferBytes, and holes where the source has them.
  kSystem,
  // Writes to the destination device around the cache, several at once.
  kDirectWrites,
  // Reads of the source device around the cache, several at once.
  kDirectReads,
};

// The way for a copy from a `source` onto a `destination`. The destination
// decides first: a device is written directly whatever the source is, as
// the speed and the progress of such a copy are the device's.
TransferWay ChooseTransferWay(FileKind source, FileKind destination);

// The name a test build records for the way.
const char* TransferWayName(TransferWay way);

}  // namespace ferrix
