#include "platform/sector_size.h"

namespace ferrix {
namespace {

// Most file systems name the memory page as their block size, which says
// nothing of the medium.
constexpr std::int64_t kPageSize = 4096;

}  // namespace

bool IsSectorSize(std::int64_t size) {
  return size >= 512 && size <= (1 << 20) && (size & (size - 1)) == 0;
}

int DecideSectorSize(const SectorAnswers& answers) {
  if (answers.device) {
    return IsSectorSize(answers.device_sector)
               ? static_cast<int>(answers.device_sector)
               : kDefaultSectorSize;
  }
  if (IsSectorSize(answers.direct_alignment)) {
    return static_cast<int>(answers.direct_alignment);
  }
  if (IsSectorSize(answers.block_size) && answers.block_size < kPageSize) {
    return static_cast<int>(answers.block_size);
  }
  return kDefaultSectorSize;
}

}  // namespace ferrix
