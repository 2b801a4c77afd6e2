#include "readback/digest_hash.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace ferrix {
namespace {

// Bytes in parts give the digest of the whole, whatever the parts: the
// vector code that takes long parts and the plain code that ends them
// agree.
TEST(DigestHashTest, PartsGiveTheDigestOfTheWhole) {
  std::vector<unsigned char> bytes((1 << 20) + 17);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
  }
  const std::vector<std::size_t> cuts[] = {
      {bytes.size()}, {1, 63, 64, 1000, 65536}, {(1 << 20) - 1, 3}};
  for (const std::vector<std::size_t>& parts : cuts) {
    HashStream stream;
    stream.Reset(42);
    std::size_t at = 0;
    for (std::size_t part : parts) {
      stream.Update(bytes.data() + at, part);
      at += part;
    }
    stream.Update(bytes.data() + at, bytes.size() - at);
    EXPECT_EQ(stream.Result(), HashBytes(bytes.data(), bytes.size(), 42));
  }
  // One byte changed, or another seed, is another digest.
  Digest whole = HashBytes(bytes.data(), bytes.size(), 42);
  EXPECT_FALSE(HashBytes(bytes.data(), bytes.size(), 43) == whole);
  bytes[900000] ^= 0x10;
  EXPECT_FALSE(HashBytes(bytes.data(), bytes.size(), 42) == whole);
}

}  // namespace
}  // namespace ferrix
