// TransferBytes, FindData, ZeroBytes, AppendZeros and SetFileSize on real
// descriptors: what they move, find and make, where they leave the files,
// and which side they blame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ferrix {
namespace {

// More than one kernel copy takes at once (8 MiB), so that a count beyond
// that can be asked for and still fall short of the file's end.
constexpr int kKernelCall = 8 << 20;
constexpr int kSourceSize = kKernelCall + 100000;
constexpr int kSourceStart = 10;
constexpr int kDestStart = 3;

std::string TempPath(const char* name) {
  return testing::TempDir() + "ferrix_transfer_" + name;
}

// `count` bytes from offset `first` of a pattern whose byte i is i modulo
// 251, so that every shift shows.
std::vector<unsigned char> Pattern(std::int64_t first, std::int64_t count) {
  std::vector<unsigned char> bytes(count);
  for (std::int64_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<unsigned char>((first + i) % 251);
  }
  return bytes;
}

std::vector<unsigned char> Contents(int fd, std::int64_t from, int count) {
  std::vector<unsigned char> bytes(count);
  bytes.resize(std::max<ssize_t>(pread(fd, bytes.data(), count, from), 0));
  return bytes;
}

enum class Source { kFile, kPipe, kDirectory };
enum class Dest { kFile, kFull, kPipeWithoutReader };

struct TransferCase {
  const char* name;
  Source source;
  Dest dest;
  std::int64_t count;
  std::int64_t moved;
  TransferFault fault;
};

const TransferCase kTransferCases[] = {
    {"part of a file", Source::kFile, Dest::kFile, 50000, 50000,
     TransferFault::kNone},
    {"past the end of a file", Source::kFile, Dest::kFile, kSourceSize,
     kSourceSize - kSourceStart, TransferFault::kNone},
    {"more than one kernel copy, short of the end", Source::kFile, Dest::kFile,
     kKernelCall + 1, kKernelCall + 1, TransferFault::kNone},
    {"nothing asked", Source::kFile, Dest::kFile, 0, 0, TransferFault::kNone},
    {"a negative count", Source::kFile, Dest::kFile, -5, 0,
     TransferFault::kNone},
    // The kernel copies from no pipe: reads and writes take over.
    {"a pipe that ends early", Source::kPipe, Dest::kFile, 8000, 5000,
     TransferFault::kNone},
    {"a source that cannot be read", Source::kDirectory, Dest::kFile, 100, 0,
     TransferFault::kRead},
    {"a full device", Source::kFile, Dest::kFull, 100, 0,
     TransferFault::kWrite},
    {"a pipe without a reader", Source::kFile, Dest::kPipeWithoutReader, 100, 0,
     TransferFault::kWrite},
};

TEST(TransferBytes, MovesAndBlamesTheSideThatFailed) {
  // A pipe without a reader must fail the write, not end the test.
  signal(SIGPIPE, SIG_IGN);
  for (const TransferCase& c : kTransferCases) {
    SCOPED_TRACE(c.name);
    int from = -1;
    int to = -1;
    int pipe_ends[2];
    switch (c.source) {
      case Source::kFile:
        from =
            open(TempPath("source").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(write(from, Pattern(0, kSourceSize).data(), kSourceSize),
                  kSourceSize);
        lseek(from, kSourceStart, SEEK_SET);
        break;
      case Source::kPipe:
        ASSERT_EQ(pipe(pipe_ends), 0);
        from = pipe_ends[0];
        ASSERT_EQ(write(pipe_ends[1], Pattern(0, 5000).data(), 5000), 5000);
        close(pipe_ends[1]);
        break;
      case Source::kDirectory:
        from = open(testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY);
        break;
    }
    switch (c.dest) {
      case Dest::kFile:
        to = open(TempPath("dest").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        lseek(to, kDestStart, SEEK_SET);
        break;
      case Dest::kFull:
        to = open("/dev/full", O_WRONLY);
        break;
      case Dest::kPipeWithoutReader:
        ASSERT_EQ(pipe(pipe_ends), 0);
        close(pipe_ends[0]);
        to = pipe_ends[1];
        break;
    }
    ASSERT_NE(from, -1);
    ASSERT_NE(to, -1);
    unsigned char buffer[4096] = {};
    TransferResult result = TransferBytes(from, to, c.count, buffer, 4096);
    EXPECT_EQ(result.moved, c.moved);
    EXPECT_EQ(result.fault, c.fault);
    if (c.dest == Dest::kFile) {
      // Both files stand right behind the bytes moved, which arrived whole.
      EXPECT_EQ(lseek(to, 0, SEEK_CUR), kDestStart + c.moved);
      std::int64_t first = c.source == Source::kFile ? kSourceStart : 0;
      EXPECT_EQ(Contents(to, kDestStart, static_cast<int>(c.moved) + 1),
                Pattern(first, c.moved));
    }
    // A failed write may leave the source further on: the kernel read
    // bytes that it could not write.
    if (c.source == Source::kFile && c.fault != TransferFault::kWrite) {
      EXPECT_EQ(lseek(from, 0, SEEK_CUR), kSourceStart + c.moved);
    }
    close(from);
    close(to);
  }
}

// True when a file of this directory grown by its size takes no blocks,
// as on every file system that keeps holes.
bool KeepsHoles() {
  int probe = open(TempPath("probe").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  struct stat st;
  bool holes = probe != -1 && ftruncate(probe, 1 << 20) == 0 &&
               fstat(probe, &st) == 0 && st.st_blocks == 0;
  close(probe);
  return holes;
}

TEST(AppendZeros, GrowsAFileByItsSizeAndWritesElsewhere) {
  int file = open(TempPath("grown").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_EQ(write(file, "ABCDE", 5), 5);
  unsigned char zeros[4096] = {};
  ASSERT_TRUE(AppendZeros(file, 5, 1000000, zeros, 4096));
  EXPECT_EQ(lseek(file, 0, SEEK_CUR), 1000005);
  EXPECT_EQ(FileSizeOf(file), 1000005);
  std::vector<unsigned char> expected(1000005, 0);
  std::copy_n("ABCDE", 5, expected.begin());
  EXPECT_EQ(Contents(file, 0, 1000006), expected);
  struct stat st;
  ASSERT_EQ(fstat(file, &st), 0);
  if (KeepsHoles()) {
    EXPECT_LT(st.st_blocks * 512, 100000);
  }
  // A file already longer is never cut.
  ASSERT_TRUE(AppendZeros(file, 10, 20, zeros, 4096));
  EXPECT_EQ(FileSizeOf(file), 1000005);
  EXPECT_EQ(lseek(file, 0, SEEK_CUR), 30);
  close(file);

  // A pipe has no size to grow: the zero bytes come through it.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_TRUE(AppendZeros(pipe_ends[1], 0, 10000, zeros, 4096));
  close(pipe_ends[1]);
  std::vector<unsigned char> piped(20000);
  std::size_t got = 0;
  for (ssize_t n;
       (n = read(pipe_ends[0], piped.data() + got, piped.size() - got)) > 0;) {
    got += n;
  }
  piped.resize(got);
  EXPECT_EQ(piped, std::vector<unsigned char>(10000, 0));
  close(pipe_ends[0]);

  int full = open("/dev/full", O_WRONLY);
  EXPECT_FALSE(AppendZeros(full, 0, 100, zeros, 4096));
  close(full);
}

constexpr std::int64_t kK = 1024;

// A file of 64 KiB whose data lies at 0-8 KiB and 24-40 KiB, the rest
// holes; or -1 where this directory keeps no holes.
int LayoutFile() {
  if (!KeepsHoles()) return -1;
  int fd = open(TempPath("layout").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd == -1 || ftruncate(fd, 64 * kK) != 0) return -1;
  std::vector<unsigned char> data = Pattern(0, 16 * kK);
  if (pwrite(fd, data.data(), 8 * kK, 0) != 8 * kK ||
      pwrite(fd, data.data(), 16 * kK, 24 * kK) != 16 * kK) {
    return -1;
  }
  return fd;
}

TEST(FindData, TellsTheDataAndHolesOfTheRangeAsked) {
  int fd = LayoutFile();
  if (fd == -1) GTEST_SKIP() << "this directory keeps no holes";
  struct Case {
    std::int64_t position, end, start, data_end;
  } const kCases[] = {
      {0, 64 * kK, 0, 8 * kK},               // data first
      {5000, 64 * kK, 5000, 8 * kK},         // from inside the data
      {0, 4 * kK, 0, 4 * kK},                // the range ends in the data
      {8 * kK, 64 * kK, 24 * kK, 40 * kK},   // a hole, then data
      {10000, 20000, 20000, 20000},          // a hole only
      {40 * kK, 64 * kK, 64 * kK, 64 * kK},  // the hole at the end
      {30 * kK, 30 * kK + 1, 30 * kK, 30 * kK + 1},
      // Beyond the size lies no hole: what is there is read.
      {40 * kK, 100 * kK, 64 * kK, 100 * kK},
      {70 * kK, 100 * kK, 70 * kK, 100 * kK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.position << " to " << c.end);
    DataStretch data = FindData(fd, c.position, c.end);
    EXPECT_FALSE(data.failed);
    EXPECT_EQ(data.start, c.start);
    EXPECT_EQ(data.end, c.data_end);
  }
  close(fd);
}

TEST(FindData, CannotTellForAPipeOrADevice) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int null = open("/dev/null", O_RDONLY);
  for (int fd : {pipe_ends[0], null}) {
    DataStretch data = FindData(fd, 7, 4096);
    EXPECT_FALSE(data.failed);
    EXPECT_EQ(data.start, 7);
    EXPECT_EQ(data.end, 4096);
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  close(null);
}

TEST(ZeroBytes, PunchesAFileKeepingItsSizeAndWritesElsewhere) {
  int fd = LayoutFile();
  if (fd == -1) GTEST_SKIP() << "this directory keeps no holes";
  unsigned char zeros[4096] = {};
  struct stat before, after;
  ASSERT_EQ(fstat(fd, &before), 0);
  // Across the first data, the hole behind it and into the second data,
  // starting and ending inside blocks.
  ASSERT_TRUE(ZeroBytes(fd, 100, 30 * kK - 100, zeros, 4096));
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 30 * kK);
  EXPECT_EQ(FileSizeOf(fd), 64 * kK);
  std::vector<unsigned char> expected(64 * kK, 0);
  std::vector<unsigned char> data = Pattern(0, 16 * kK);
  std::copy_n(data.begin(), 100, expected.begin());
  std::copy(data.begin() + 6 * kK, data.end(), expected.begin() + 30 * kK);
  EXPECT_EQ(Contents(fd, 0, 64 * kK + 1), expected);
  ASSERT_EQ(fstat(fd, &after), 0);
  EXPECT_LT(after.st_blocks, before.st_blocks);
  close(fd);

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_TRUE(ZeroBytes(pipe_ends[1], 0, 5000, zeros, 4096));
  close(pipe_ends[1]);
  std::vector<unsigned char> piped(10000);
  piped.resize(std::max<ssize_t>(read(pipe_ends[0], piped.data(), 10000), 0));
  EXPECT_EQ(piped, std::vector<unsigned char>(5000, 0));
  close(pipe_ends[0]);

  int full = open("/dev/full", O_WRONLY);
  EXPECT_FALSE(ZeroBytes(full, 0, 100, zeros, 4096));
  close(full);
}

TEST(SetFileSize, CutsAndGrowsAFileOnly) {
  int fd = open(TempPath("sized").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_EQ(write(fd, "ABCDE", 5), 5);
  EXPECT_TRUE(SetFileSize(fd, 2));
  EXPECT_EQ(Contents(fd, 0, 10), (std::vector<unsigned char>{'A', 'B'}));
  EXPECT_TRUE(SetFileSize(fd, 4));
  EXPECT_EQ(Contents(fd, 0, 10), (std::vector<unsigned char>{'A', 'B', 0, 0}));
  close(fd);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_FALSE(SetFileSize(pipe_ends[1], 0));
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
}  // namespace ferrix
