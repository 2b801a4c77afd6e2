// Windows takes only whole sectors from a disk or drive opened as a device
// (a volume, \\.\X:, or a physical drive, \\.\PhysicalDriveN): a read or
// write at an offset, of a count or into a buffer out of line with its
// sectors fails as a bad parameter. The backend sends the reads and writes
// of such a file through SectorIo, which keeps them in line.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace ferrix {

// Returns `file`. When it is a disk or drive opened as a device, its reads
// and writes go through the calls below from now on, until ForgetDevice.
FileHandle WithSectorAccess(FileHandle file);

// Forgets the file, which is about to be closed.
void ForgetDevice(FileHandle file);

// True when WithSectorAccess took the file.
bool IsSectorDevice(FileHandle file);

// ReadBlock, ReadBlockAt and WriteBlock on a file that WithSectorAccess
// took, with their results; the file pointer stands behind the bytes read
// or written, as for any file.
int ReadDeviceBlock(FileHandle file, void* buffer, int count);
int ReadDeviceBlockAt(FileHandle file, void* buffer, int count,
                      std::int64_t position);
int WriteDeviceBlock(FileHandle file, const void* buffer, int count);
int WriteDeviceBlockAt(FileHandle file, const void* buffer, int count,
                       std::int64_t position);

}  // namespace ferrix
