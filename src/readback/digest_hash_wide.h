// The hash compiled for AVX2, in a file of its own that only the processors
// that have it run (digest_hash.cc asks). Built on x86 alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "readback/digest_hash.h"

namespace ferrix::wide {

Digest HashBytes(const void* data, std::size_t count, std::uint64_t seed);

// Adds the bytes to a stream's XXH3_state_t.
void UpdateState(void* state, const void* data, std::size_t count);

}  // namespace ferrix::wide
