// The portable way to move bytes: reads and writes of at most one buffer at
// a time. Each backend falls back on it where the system offers nothing
// better.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace ferrix {

// What sees each block once it is written: its bytes and their count.
using BlockSeen = std::function<void(const unsigned char* data, int count)>;

// TransferBytes through `buffer` alone, showing each block written to
// `seen` where one is given.
TransferResult TransferByBlocks(FileHandle from, FileHandle to,
                                std::int64_t count, void* buffer,
                                int buffer_size, const BlockSeen& seen = {});

// Writes `length` zero bytes at the file position from `zeros`, which holds
// `zeros_size` of them. Returns false when a write fails.
bool WriteZeroBlocks(FileHandle file, std::int64_t length, const void* zeros,
                     int zeros_size);

}  // namespace ferrix
