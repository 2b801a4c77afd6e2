/*
 * Tests WriteToDevice and ReadFromDevice, which move a byte range between a stream and a device
 * that takes only sector-aligned requests. LifoDevice checks the alignment of every request,
 * finishes requests newest first, and can fail the requests that cover one sector. MemoryStream
 * hands out bytes in short pieces and can fail its reads at a set position. Told records each
 * progress count and every byte reported as seen. The tests check the bytes that land and the
 * bytes around them, how many requests are in flight at once, and the count moved when a write, a
 * device read or a stream read fails.
 */
#include "platform/direct_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ferrix {
namespace {

constexpr std::int64_t kMiB = 1 << 20;

// The bytes depend on the seed, so device (7) and source (3) differ. The i >> 9 term shifts each
// 512-byte stretch: for seed 3, byte 0 is 3 and byte 512 is 1536 + 1 + 3 = 4 mod 256, so a sector
// put in the wrong place shows.
std::vector<unsigned char> Pattern(std::size_t size, int seed) {
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<unsigned char>(i * seed + (i >> 9) + seed);
  }
  return bytes;
}

// A disk that takes only requests in line with its sectors, each refusal
// failing the test, and ends them last started first, so that the later
// bytes are on it before the earlier ones. One sector may fail its writes
// or its reads.
class LifoDevice : public DirectDevice {
 public:
  // The disk starts as Pattern(size, 7). `writes` says which way Finish copies, and whether a
  // request at the disk's end fails or reads nothing.
  LifoDevice(int sector, std::int64_t size, bool writes)
      : sector_(sector), bytes_(Pattern(size, 7)), writes_(writes) {}

  int sector_size() const override { return sector_; }

  // Only queues the request. The copy happens in Finish, so most_in_flight is the deepest the
  // queue ever got.
  void Start(int slot, unsigned char* buffer, int count,
             std::int64_t position) override {
    EXPECT_TRUE(InLine(buffer, count, position));
    started_.push_back({slot, buffer, count, position});
    most_in_flight = std::max(most_in_flight, started_.size());
  }

  // Pops the last request started. Its count is clamped to the bytes left on the disk, so a
  // 1024-byte request at 3584 on a 4096-byte disk moves 512 and reports 512, a short result.
  int Finish(int* result) override {
    Request request = started_.back();
    started_.pop_back();
    std::int64_t size = static_cast<std::int64_t>(bytes_.size());
    std::int64_t count =
        std::clamp<std::int64_t>(size - request.position, 0, request.count);
    // A read at the end reads nothing; a write there fails.
    if (count == 0 && !writes_) {
      *result = 0;
      return request.slot;
    }
    // Fails both a write wholly past the end and any read or write that covers bad_sector.
    if (count == 0 || Touches(request.position, count)) {
      *result = -1;
      return request.slot;
    }
    unsigned char* disk = bytes_.data() + request.position;
    if (writes_) {
      std::memcpy(disk, request.buffer, count);
    } else {
      std::memcpy(request.buffer, disk, count);
    }
    *result = static_cast<int>(count);
    return request.slot;
  }

  // Completes at once, clamping to the disk's end: a sector at or past it gives 0 bytes. Touches
  // is not consulted here.
  int ReadSector(std::int64_t position, unsigned char* buffer) override {
    EXPECT_TRUE(InLine(buffer, sector_, position));
    std::int64_t size = static_cast<std::int64_t>(bytes_.size());
    int count =
        static_cast<int>(std::clamp<std::int64_t>(size - position, 0, sector_));
    std::memcpy(buffer, bytes_.data() + position, count);
    return count;
  }

  std::vector<unsigned char>& bytes() { return bytes_; }
  // A sector index, not a byte position; -1 means no sector fails.
  std::int64_t bad_sector = -1;
  std::size_t most_in_flight = 0;

 private:
  struct Request {
    int slot;
    unsigned char* buffer;
    int count;
    std::int64_t position;
  };

  // The position, the count and the buffer's address must all be multiples of the sector size, and
  // the count must be positive.
  bool InLine(const unsigned char* buffer, int count,
              std::int64_t position) const {
    return position % sector_ == 0 && count % sector_ == 0 && count > 0 &&
           reinterpret_cast<std::uintptr_t>(buffer) % sector_ == 0;
  }
  // With 512-byte sectors and bad_sector 10240, the bad byte is 5 MiB, so a request from 5 MiB −
  // 512 of 1024 bytes touches it.
  bool Touches(std::int64_t position, std::int64_t count) const {
    std::int64_t bad = bad_sector * sector_;
    return bad_sector >= 0 && position <= bad && bad < position + count;
  }

  int sector_;
  std::vector<unsigned char> bytes_;
  bool writes_;
  std::vector<Request> started_;
};

// A file read or written in order, in pieces of at most `piece` bytes, as
// a pipe gives them; its reads fail from byte `fail_at` on.
class MemoryStream : public StreamSide {
 public:
  MemoryStream(std::vector<unsigned char> bytes, int piece)
      : bytes_(std::move(bytes)), piece_(piece) {}

  // Returns -1 once the reads reach fail_at, and 0 at the end. Otherwise it returns at most
  // min(left, count, piece): with 1 MiB pieces and fail_at at 6 MiB, six full reads come before
  // the failure.
  int Read(unsigned char* buffer, int count) override {
    std::int64_t end = static_cast<std::int64_t>(bytes_.size());
    if (fail_at >= 0) end = std::min(end, fail_at);
    if (read_ == fail_at) return -1;
    std::int64_t left = end - read_;
    int got = static_cast<int>(std::min<std::int64_t>({left, count, piece_}));
    std::memcpy(buffer, bytes_.data() + read_, got);
    read_ += got;
    return got;
  }
  // Always appends and never fails, so the bytes read off the device collect in order.
  bool Write(const unsigned char* buffer, int count) override {
    bytes_.insert(bytes_.end(), buffer, buffer + count);
    return true;
  }

  std::vector<unsigned char>& bytes() { return bytes_; }
  std::int64_t fail_at = -1;

 private:
  std::vector<unsigned char> bytes_;
  int piece_;
  std::int64_t read_ = 0;
};

// What a transfer told: the bytes taken, each count larger than the last.
struct Told {
  std::vector<std::int64_t> taken;
  std::vector<unsigned char> seen;
  // The callback captures this, so the Told must outlive the transfer. Every count must exceed the
  // one before.
  BytesTaken Taken() {
    return [this](std::int64_t bytes) {
      if (!taken.empty()) {
        EXPECT_GT(bytes, taken.back());
      }
      taken.push_back(bytes);
    };
  }
  BlockSeen Seen() {
    return [this](const unsigned char* data, int count) {
      seen.insert(seen.end(), data, data + count);
    };
  }
};

TEST(DirectTransfer, WritesTheRangeAndKeepsEveryByteAroundIt) {
  const struct {
    int sector;
    std::int64_t at;
    std::int64_t count;
    std::int64_t source_size;
  } cases[] = {
      {512, 0, 12 * kMiB, 12 * kMiB},
      {4096, 446, 16385, 16385},
      {512, 4 * kMiB - 100, 4 * kMiB + 300, 9 * kMiB},
      {4096, 10, 5, 5},
      {512, 3 * kMiB + 7, 8 * kMiB, 1000},
      // The length runs on to the end of the source.
      {512, 100, std::numeric_limits<std::int64_t>::max(), 5 * kMiB},
  };
  // The cases use unaligned starts and odd lengths, so the first and last sectors are only partly
  // new. Two cases have a source shorter than the count, one of 1000 bytes and one bounded only by
  // the end of a 5 MiB source.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.sector << " " << c.at << "+" << c.count);
    LifoDevice device(c.sector, 16 * kMiB, true);
    std::vector<unsigned char> expected = device.bytes();
    MemoryStream source(Pattern(c.source_size, 3), 70000);
    Told told;
    DirectOutcome outcome =
        WriteToDevice(source, device, c.at, c.count, told.Taken(), told.Seen());
    // The device's bytes must equal its old image with just the moved source bytes pasted at `at`.
    std::int64_t moved = std::min(c.count, c.source_size);
    EXPECT_EQ(outcome.result.fault, TransferFault::kNone);
    EXPECT_EQ(outcome.result.moved, moved);
    ASSERT_FALSE(told.taken.empty());
    EXPECT_EQ(told.taken.back(), moved);
    std::copy(source.bytes().begin(), source.bytes().begin() + moved,
              expected.begin() + c.at);
    EXPECT_TRUE(device.bytes() == expected);
    // The seen bytes must be exactly the first `moved` bytes of the source, in order.
    EXPECT_TRUE(std::equal(told.seen.begin(), told.seen.end(),
                           source.bytes().begin()) &&
                told.seen.size() == static_cast<std::size_t>(moved));
  }
}

TEST(DirectTransfer, KeepsSeveralRequestsInFlight) {
  LifoDevice device(512, 32 * kMiB, true);
  MemoryStream source(Pattern(32 * kMiB, 3), kDirectChunk);
  Told told;
  WriteToDevice(source, device, 0, 32 * kMiB, told.Taken(), {});
  // Chunk-sized pieces keep the stream from limiting the queue, so the deepest queue must reach
  // kDirectDepth exactly.
  EXPECT_EQ(device.most_in_flight, static_cast<std::size_t>(kDirectDepth));
}

TEST(DirectTransfer, AFailedWriteCountsOnlyTheBytesWrittenBeforeIt) {
  const struct {
    std::int64_t at;
    std::int64_t bad_sector;
    std::int64_t moved;
  } cases[] = {
      // The requests after the failed one ended before it, and count not.
      {0, (5 * kMiB) / 512, 4 * kMiB},
      {100, 0, 0},
      {100, (9 * kMiB) / 512, 8 * kMiB - 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad_sector);
    LifoDevice device(512, 16 * kMiB, true);
    device.bad_sector = c.bad_sector;
    MemoryStream source(Pattern(12 * kMiB, 3), kDirectChunk);
    Told told;
    // In the first case the bad sector 10240 is byte 5 MiB, yet only 4 MiB count as moved. With
    // the start at 100 and bad sector 0, the first request fails and nothing counts.
    DirectOutcome outcome =
        WriteToDevice(source, device, c.at, 12 * kMiB, told.Taken(), {});
    EXPECT_EQ(outcome.result.fault, TransferFault::kWrite);
    EXPECT_EQ(outcome.result.moved, c.moved);
    // With nothing moved, Taken may never have been called, so taken can be empty.
    if (c.moved > 0) {
      EXPECT_EQ(told.taken.back(), c.moved);
    }
  }
}

TEST(DirectTransfer, AWritePastTheDeviceEndFailsHavingWrittenWhatFits) {
  LifoDevice device(512, 4096, true);
  std::vector<unsigned char> expected = device.bytes();
  MemoryStream source(Pattern(100, 3), 100);
  // Only 6 of the 100 bytes fit before the 4096-byte end, and a write wholly past the end fails,
  // so nothing counts as moved.
  DirectOutcome outcome = WriteToDevice(source, device, 4090, 100, {}, {});
  EXPECT_EQ(outcome.result.fault, TransferFault::kWrite);
  EXPECT_EQ(outcome.result.moved, 0);
  // The last sector is written whole with the bytes that fit, the device
  // taking the request in part.
  EXPECT_TRUE(std::equal(device.bytes().begin(), device.bytes().begin() + 4090,
                         expected.begin()));
}

TEST(DirectTransfer, AFailedReadOfTheSourceEndsAfterTheBytesBeforeIt) {
  LifoDevice device(512, 16 * kMiB, true);
  MemoryStream source(Pattern(12 * kMiB, 3), 1 << 20);
  source.fail_at = 6 * kMiB;
  // Source reads fail at 6 MiB, so exactly those 6 MiB must sit on the device from byte 512.
  DirectOutcome outcome = WriteToDevice(source, device, 512, 12 * kMiB, {}, {});
  EXPECT_EQ(outcome.result.fault, TransferFault::kRead);
  EXPECT_EQ(outcome.result.moved, 6 * kMiB);
  EXPECT_TRUE(std::equal(source.bytes().begin(),
                         source.bytes().begin() + 6 * kMiB,
                         device.bytes().begin() + 512));
}

TEST(DirectTransfer, ReadsTheRangeOffTheDeviceInOrder) {
  const struct {
    std::int64_t at;
    std::int64_t count;
    std::int64_t moved;
  } cases[] = {
      {0, 16 * kMiB, 16 * kMiB},
      {50, 16385, 16385},
      {4 * kMiB - 1, 9 * kMiB, 9 * kMiB},
      // The device ends before the count.
      {13 * kMiB + 3, 8 * kMiB, 3 * kMiB - 3},
      {100, std::numeric_limits<std::int64_t>::max(), 16 * kMiB - 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at << "+" << c.count);
    LifoDevice device(4096, 16 * kMiB, false);
    // Piece 0 is harmless here because this stream is only written.
    MemoryStream out({}, 0);
    Told told;
    DirectOutcome outcome =
        ReadFromDevice(device, c.at, c.count, out, told.Taken(), told.Seen());
    EXPECT_EQ(outcome.result.fault, TransferFault::kNone);
    EXPECT_EQ(outcome.result.moved, c.moved);
    EXPECT_EQ(told.taken.back(), c.moved);
    std::vector<unsigned char> expected(
        device.bytes().begin() + c.at, device.bytes().begin() + c.at + c.moved);
    EXPECT_TRUE(out.bytes() == expected);
    EXPECT_TRUE(told.seen == expected);
  }
}

TEST(DirectTransfer, AFailedReadOfTheDeviceEndsAfterTheBytesBeforeIt) {
  LifoDevice device(512, 16 * kMiB, false);
  device.bad_sector = (10 * kMiB) / 512;
  MemoryStream out({}, 0);
  // The bad sector is at byte 10 MiB, yet the count stops at byte 8 MiB: 8 MiB − 1 bytes from
  // position 1, all of them in `out`.
  DirectOutcome outcome = ReadFromDevice(device, 1, 16 * kMiB, out, {}, {});
  EXPECT_EQ(outcome.result.fault, TransferFault::kRead);
  EXPECT_EQ(outcome.result.moved, 8 * kMiB - 1);
  EXPECT_EQ(static_cast<std::int64_t>(out.bytes().size()), 8 * kMiB - 1);
}

}  // namespace
}  // namespace ferrix
