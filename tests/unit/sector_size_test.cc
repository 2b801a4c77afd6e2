#include "platform/sector_size.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ferrix {
namespace {

struct SectorCase {
  const char* what;
  SectorAnswers answers;
  int sector;
};

// Every kind of answer the system can give about a source: a device that
// tells its sector size or not, a file system that names its direct-read
// alignment, one that names only a block size, and one that says nothing.
const SectorCase kCases[] = {
    {"nothing told", {}, 512},
    {"a CD drive", {true, 2048, 0, 4096}, 2048},
    {"a disk of 4096-byte sectors", {true, 4096, 512, 4096}, 4096},
    {"a disk of 512-byte sectors", {true, 512, 512, 4096}, 512},
    {"a device that does not tell", {true, 0, 512, 2048}, 512},
    {"a device that tells nonsense", {true, 1000, 0, 0}, 512},
    {"a device that tells too much", {true, 2 << 20, 0, 0}, 512},
    {"ext4 on 4096-byte sectors", {false, 0, 4096, 4096}, 4096},
    {"ext4 on 512-byte sectors", {false, 0, 512, 4096}, 512},
    {"direct reads aligned to the byte", {false, 0, 1, 4096}, 512},
    {"direct alignment over the block size", {false, 0, 4096, 2048}, 4096},
    {"a file system of 2048-byte blocks", {false, 0, 0, 2048}, 2048},
    {"a file system of 1024-byte blocks", {false, 0, 0, 1024}, 1024},
    {"the smallest block size", {false, 0, 0, 512}, 512},
    {"the page as the block size", {false, 0, 0, 4096}, 512},
    {"a block size past the page", {false, 0, 0, 65536}, 512},
    {"a block size that is no power of two", {false, 0, 0, 1536}, 512},
    {"a block size below any sector", {false, 0, 0, 256}, 512},
    {"a device's answers on a file are not asked", {false, 4096, 0, 0}, 512},
};

TEST(SectorSize, FollowsFromWhatTheSystemTells) {
  for (const SectorCase& c : kCases) {
    EXPECT_EQ(DecideSectorSize(c.answers), c.sector) << c.what;
  }
}

TEST(SectorSize, IsAPowerOfTwoFrom512To1MiB) {
  for (std::int64_t size : {512, 1024, 2048, 4096, 65536, 1 << 20}) {
    EXPECT_TRUE(IsSectorSize(size)) << size;
  }
  for (std::int64_t size :
       {std::int64_t{0}, std::int64_t{-512}, std::int64_t{256},
        std::int64_t{513}, std::int64_t{1536}, std::int64_t{2} << 20,
        std::int64_t{1} << 62, INT64_MIN}) {
    EXPECT_FALSE(IsSectorSize(size)) << size;
  }
}

}  // namespace
}  // namespace ferrix
