// The portable way to move bytes: reads and writes of at most one buffer at
// a time. Each backend falls back on it where the system offers nothing
// better.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace ferrix {

// TransferBytes through `buffer` alone.
TransferResult TransferByBlocks(FileHandle from, FileHandle to,
                                std::int64_t count, void* buffer,
                                int buffer_size);

// Writes `length` zero bytes at the file position from `zeros`, which holds
// `zeros_size` of them. Returns false when a write fails.
bool WriteZeroBlocks(FileHandle file, std::int64_t length, const void* zeros,
                     int zeros_size);

}  // namespace ferrix
