/*
 * The same XXH3-128 calls as the base code, in a unit of its own that is built for AVX2; they give
 * the same digests.
 */
#include "readback/digest_hash_wide.h"

#define XXH_INLINE_ALL
#include FERRIX_XXHASH_HEADER

namespace ferrix::wide {

Digest HashBytes(const void* data, std::size_t count, std::uint64_t seed) {
  XXH128_hash_t hash = XXH3_128bits_withSeed(data, count, seed);
  return {hash.low64, hash.high64};
}

void UpdateState(void* state, const void* data, std::size_t count) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state), data, count);
}

}  // namespace ferrix::wide
