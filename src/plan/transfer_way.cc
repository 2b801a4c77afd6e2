/*
 * Picks the transfer way from the two file kinds and gives each way the name a test build records.
 */
#include "plan/transfer_way.h"

namespace ferrix {

TransferWay ChooseTransferWay(FileKind source, FileKind destination) {
  if (destination == FileKind::kDevice) return TransferWay::kDirectWrites;
  // Reached only when the destination is no device, so a device-to-device copy writes directly.
  if (source == FileKind::kDevice) return TransferWay::kDirectReads;
  return TransferWay::kSystem;
}

const char* TransferWayName(TransferWay way) {
  switch (way) {
    case TransferWay::kDirectWrites:
      return "direct-writes";
    case TransferWay::kDirectReads:
      return "direct-reads";
    case TransferWay::kSystem:
      break;
  }
  return "system";
}

}  // namespace ferrix
