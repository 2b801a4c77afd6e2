// XXH3-128 of the system's xxHash, run with the widest vector code that
// this processor has: -verify digests every byte it writes and reads back,
// so the hash is half of what it costs above the read itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ferrix {

// A 128-bit digest; digests add up, modulo 2^128, in any order.
struct Digest {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  bool operator==(const Digest&) const = default;
  void Add(const Digest& other);
};

// The XXH3-128 of `count` bytes with the seed.
Digest HashBytes(const void* data, std::size_t count, std::uint64_t seed);

// XXH3-128 of bytes that come in parts.
class HashStream {
 public:
  HashStream();
  ~HashStream();
  HashStream(const HashStream&) = delete;
  HashStream& operator=(const HashStream&) = delete;

  // Starts anew with the seed.
  void Reset(std::uint64_t seed);
  void Update(const void* data, std::size_t count);
  // The digest of the parts since the Reset.
  Digest Result() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ferrix
