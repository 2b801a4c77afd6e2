// How the sector size of a source follows from what the system tells of the
// medium under it: plain code over the answers, which each backend gathers,
// so that a test can give every answer the system may give.
#pragma once

#include <cstdint>

namespace ferrix {

// The sector size assumed where the system names none.
inline constexpr int kDefaultSectorSize = 512;

// What the system answered about the medium under a file; 0 for a question
// that it did not answer, or that does not apply.
struct SectorAnswers {
  // The file is a disk or drive opened as a device.
  bool device = false;
  // The device's logical sector size (BLKSSZGET, the drive's geometry).
  std::int64_t device_sector = 0;
  // The offset alignment that the file system names for direct reads
  // (statx STATX_DIOALIGN).
  std::int64_t direct_alignment = 0;
  // The block size in which the file is best read (st_blksize).
  std::int64_t block_size = 0;
};

// The smallest unit in which the medium reads: a device's sector size; for
// a file the direct-read alignment, or a block size below the memory
// page's that the file system names on its own (as a CD's 2048), since most
// name the page whatever the medium; else kDefaultSectorSize. Only a power
// of two from 512 to 1 MiB is taken as a sector size.
int DecideSectorSize(const SectorAnswers& answers);

// True for a power of two from 512 to 1 MiB, the sizes a sector can have.
bool IsSectorSize(std::int64_t size);

}  // namespace ferrix
