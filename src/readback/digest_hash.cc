/*
 * Chooses, once per process, between the plain XXH3-128 code and the AVX2 build, and sends
 * one-shot hashing and stream updates through that choice. HashStream keeps its xxHash state
 * behind a pointer. Reset and Result call xxHash directly on that state, and only Update goes
 * through the chosen code, which is sound because both builds give the same digests.
 */
#include "readback/digest_hash.h"

#define XXH_INLINE_ALL
#include FERRIX_XXHASH_HEADER

#ifdef FERRIX_HASH_AVX2
#include "readback/digest_hash_wide.h"
#endif

namespace ferrix {
namespace {

Digest BaseHashBytes(const void* data, std::size_t count, std::uint64_t seed) {
  XXH128_hash_t hash = XXH3_128bits_withSeed(data, count, seed);
  return {hash.low64, hash.high64};
}

void BaseUpdateState(void* state, const void* data, std::size_t count) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state), data, count);
}

// The hash's code for this processor. Both give the same digests: the
// vector code only gets there faster.
struct HashCode {
  Digest (*bytes)(const void*, std::size_t, std::uint64_t) = BaseHashBytes;
  void (*update)(void*, const void*, std::size_t) = BaseUpdateState;
};

HashCode ChooseHashCode() {
  HashCode code;
#ifdef FERRIX_HASH_AVX2
  __builtin_cpu_init();
  // The processor is asked at run time, so a binary that holds AVX2 code still runs the base code
  // on processors without it.
  if (__builtin_cpu_supports("avx2")) {
    code.bytes = wide::HashBytes;
    code.update = wide::UpdateState;
  }
#endif
  return code;
}

// The function-local static makes the choice on the first hash only, and the language initializes
// it once even when two threads call this at the same time.
const HashCode& Code() {
  static const HashCode code = ChooseHashCode();
  return code;
}

}  // namespace

// A 128-bit add with carry: low 0xFFFFFFFFFFFFFFFF plus 1 wraps to 0, which is below low_before,
// so high gains 1 and the sum stays exact modulo 2^128.
void Digest::Add(const Digest& other) {
  std::uint64_t low_before = low;
  low += other.low;
  high += other.high + (low < low_before ? 1 : 0);
}

Digest HashBytes(const void* data, std::size_t count, std::uint64_t seed) {
  return Code().bytes(data, count, seed);
}

struct HashStream::State {
  XXH3_state_t* xxh = XXH3_createState();
  ~State() { XXH3_freeState(xxh); }
};

HashStream::HashStream() : state_(std::make_unique<State>()) {}

HashStream::~HashStream() = default;

void HashStream::Reset(std::uint64_t seed) {
  XXH3_128bits_reset_withSeed(state_->xxh, seed);
}

void HashStream::Update(const void* data, std::size_t count) {
  Code().update(state_->xxh, data, count);
}

Digest HashStream::Result() const {
  XXH128_hash_t hash = XXH3_128bits_digest(state_->xxh);
  return {hash.low64, hash.high64};
}

}  // namespace ferrix
