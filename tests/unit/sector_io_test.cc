#include "platform/sector_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ferrix {
namespace {

// A device of `sectors` sectors that refuses, as Windows' volumes do, every
// request at a position, of a count or into a buffer out of line with its
// sectors; each refusal fails the test. One sector may fail every read.
class StrictDevice : public SectorDevice {
 public:
  StrictDevice(int sector_size, int sectors)
      : sector_size_(sector_size),
        bytes_(static_cast<std::size_t>(sector_size) * sectors) {
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      bytes_[i] = static_cast<unsigned char>(i * 7 + i / 251);
    }
  }

  int ReadSectors(std::int64_t position, unsigned char* buffer,
                  int count) override {
    if (!InLine(position, buffer, count)) return -1;
    ++reads;
    std::int64_t size = Size();
    if (position >= size) return 0;
    int got = static_cast<int>(std::min<std::int64_t>(count, size - position));
    if (bad_sector >= 0 && position <= bad_sector * sector_size_ &&
        bad_sector * sector_size_ < position + got) {
      return -1;
    }
    std::memcpy(buffer, bytes_.data() + position, got);
    return got;
  }

  bool WriteSectors(std::int64_t position, const unsigned char* buffer,
                    int count) override {
    if (!InLine(position, buffer, count)) return false;
    if (position + count > Size()) return false;
    std::memcpy(bytes_.data() + position, buffer, count);
    return true;
  }

  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
  std::vector<unsigned char>& bytes() { return bytes_; }

  int bad_sector = -1;
  int reads = 0;

 private:
  bool InLine(std::int64_t position, const unsigned char* buffer, int count) {
    bool ok = position % sector_size_ == 0 && count % sector_size_ == 0 &&
              count > 0 &&
              reinterpret_cast<std::uintptr_t>(buffer) % sector_size_ == 0;
    EXPECT_TRUE(ok) << "refused: position " << position << ", count " << count
                    << ", buffer at "
                    << reinterpret_cast<std::uintptr_t>(buffer) % sector_size_
                    << " past a sector boundary";
    return ok;
  }

  int sector_size_;
  std::vector<unsigned char> bytes_;
};

// Positions and counts in sectors (S) and bytes; the device holds 16
// sectors, its end is E.
struct RangeCase {
  const char* what;
  int position_sectors, position_bytes;
  int count_sectors, count_bytes;
  bool from_end;  // the position counts back from the device's end
};

const RangeCase kRanges[] = {
    {"whole sectors", 1, 0, 2, 0, false},
    {"two bytes in the first sector", 0, 1, 0, 2, false},
    {"two bytes across a sector boundary", 1, -1, 0, 2, false},
    {"one byte at the start", 0, 0, 0, 1, false},
    {"part of the first and last sectors, whole ones between", 0, 3, 3, 0,
     false},
    {"an unaligned start, an aligned end", 2, 5, 1, -5, false},
    {"an aligned start, an unaligned end", 2, 0, 1, 9, false},
    {"many sectors from an unaligned start", 0, 7, 9, 3, false},
    {"the whole device", 0, 0, 16, 0, false},
    {"a final partial sector", -1, 5, 1, -5, true},
    {"the last two bytes", 0, -2, 0, 2, true},
    {"to the end from inside a sector", -3, 100, 3, -100, true},
};

std::int64_t Position(const RangeCase& c, int sector, std::int64_t size) {
  return (c.from_end ? size : 0) + std::int64_t{c.position_sectors} * sector +
         c.position_bytes;
}

int Count(const RangeCase& c, int sector) {
  return c.count_sectors * sector + c.count_bytes;
}

// Each case under both common sector sizes and buffers of one sector, of
// three, and larger than any request; the caller's buffer lies one byte
// past an alignment, so that nothing can go to the device directly.
template <typename Check>
void ForEachLayout(Check check) {
  for (int sector : {512, 4096}) {
    for (int buffer_sectors : {1, 3, 32}) {
      check(sector, sector * buffer_sectors);
    }
  }
}

std::string Where(const char* what, int sector, int buffer_size) {
  return std::string(what) + ", sectors of " + std::to_string(sector) +
         ", buffer of " + std::to_string(buffer_size);
}

TEST(SectorIo, ReadsAnyRangeInWholeSectors) {
  ForEachLayout([](int sector, int buffer_size) {
    for (const RangeCase& c : kRanges) {
      SCOPED_TRACE(Where(c.what, sector, buffer_size));
      StrictDevice device(sector, 16);
      SectorIo io(device, sector, buffer_size);
      std::int64_t at = Position(c, sector, device.Size());
      int count = Count(c, sector);
      std::vector<unsigned char> out(count + 1);
      ASSERT_EQ(io.Read(at, out.data() + 1, count), count);
      EXPECT_EQ(0,
                std::memcmp(out.data() + 1, device.bytes().data() + at, count));
    }
  });
}

TEST(SectorIo, WritesAnyRangeKeepingTheRestOfItsSectors) {
  ForEachLayout([](int sector, int buffer_size) {
    for (const RangeCase& c : kRanges) {
      SCOPED_TRACE(Where(c.what, sector, buffer_size));
      StrictDevice device(sector, 16);
      std::vector<unsigned char> expected = device.bytes();
      SectorIo io(device, sector, buffer_size);
      std::int64_t at = Position(c, sector, device.Size());
      int count = Count(c, sector);
      std::vector<unsigned char> in(count + 1);
      for (int i = 0; i <= count; ++i) in[i] = static_cast<unsigned char>(~i);
      ASSERT_EQ(io.Write(at, in.data() + 1, count), count);
      std::copy(in.begin() + 1, in.end(), expected.begin() + at);
      EXPECT_TRUE(device.bytes() == expected);
    }
  });
}

TEST(SectorIo, ReadsStopAtTheDevicesEnd) {
  ForEachLayout([](int sector, int buffer_size) {
    SCOPED_TRACE(Where("", sector, buffer_size));
    StrictDevice device(sector, 16);
    SectorIo io(device, sector, buffer_size);
    std::int64_t size = device.Size();
    std::vector<unsigned char> out(size + 2 * sector);
    // Asked past the end from inside the last sector, from a boundary, and
    // from the start: what lies before the end.
    EXPECT_EQ(io.Read(size - 7, out.data() + 1, 100), 7);
    EXPECT_EQ(0,
              std::memcmp(out.data() + 1, device.bytes().data() + size - 7, 7));
    EXPECT_EQ(io.Read(size - sector, out.data() + 1, 2 * sector), sector);
    EXPECT_EQ(io.Read(0, out.data() + 1, static_cast<int>(size) + 1), size);
    EXPECT_EQ(0, std::memcmp(out.data() + 1, device.bytes().data(), size));
    // At and past the end: nothing.
    EXPECT_EQ(io.Read(size, out.data(), 10), 0);
    EXPECT_EQ(io.Read(size + 3, out.data(), 10), 0);
    EXPECT_EQ(io.Read(size + sector, out.data(), sector), 0);
  });
}

TEST(SectorIo, WritesPastTheDevicesEndFailAfterWhatFits) {
  ForEachLayout([](int sector, int buffer_size) {
    SCOPED_TRACE(Where("", sector, buffer_size));
    StrictDevice device(sector, 16);
    std::vector<unsigned char> expected = device.bytes();
    SectorIo io(device, sector, buffer_size);
    std::int64_t size = device.Size();
    unsigned char patch[4] = {1, 2, 3, 4};
    EXPECT_EQ(io.Write(size, patch, 1), -1);
    EXPECT_EQ(io.Write(size + 5, patch, 2), -1);
    EXPECT_EQ(io.Write(size + sector, patch, 4), -1);
    EXPECT_TRUE(device.bytes() == expected);
    // Across the end from inside the last sector, and from its start: the
    // bytes before the end are written.
    EXPECT_EQ(io.Write(size - 2, patch, 4), -1);
    expected[size - 2] = 1;
    expected[size - 1] = 2;
    EXPECT_TRUE(device.bytes() == expected);
    std::vector<unsigned char> more(sector + 3, 9);
    EXPECT_EQ(io.Write(size - sector, more.data() + 1, sector + 2), -1);
    std::fill(expected.end() - sector, expected.end(), 9);
    EXPECT_TRUE(device.bytes() == expected);
  });
}

TEST(SectorIo, AFailingSectorFailsWhatNeedsIt) {
  constexpr int kSector = 512;
  StrictDevice device(kSector, 16);
  device.bad_sector = 4;
  std::vector<unsigned char> old = device.bytes();
  SectorIo io(device, kSector, 2 * kSector);
  std::vector<unsigned char> out(16 * kSector + 1);
  // A read that reaches the bad sector after a first buffer-full gives what
  // came before it; one that begins there fails.
  EXPECT_EQ(io.Read(kSector + 10, out.data() + 1, 8 * kSector),
            2 * kSector - 10);
  EXPECT_EQ(io.Read(4 * kSector + 10, out.data() + 1, 5), -1);
  // A write that covers the bad sector in part cannot keep its other bytes
  // and writes nothing of that sector; a write of it whole needs no read.
  unsigned char patch[2] = {0xAA, 0xBB};
  EXPECT_EQ(io.Write(4 * kSector + 100, patch, 2), -1);
  EXPECT_TRUE(device.bytes() == old);
  std::vector<unsigned char> whole(kSector, 0x5A);
  EXPECT_EQ(io.Write(4 * kSector, whole.data(), kSector), kSector);
  EXPECT_EQ(device.bytes()[4 * kSector + 100], 0x5A);
}

TEST(SectorIo, AlignedRequestsReadOnlyWhatTheyAskFor) {
  constexpr int kSector = 4096;
  StrictDevice device(kSector, 16);
  SectorIo io(device, kSector, 16 * kSector);
  std::vector<unsigned char> data(4 * kSector, 0x11);
  // A write of whole sectors reads nothing first; a read of them is one.
  EXPECT_EQ(io.Write(2 * kSector, data.data(), 4 * kSector), 4 * kSector);
  EXPECT_EQ(device.reads, 0);
  EXPECT_EQ(io.Read(2 * kSector, data.data(), 4 * kSector), 4 * kSector);
  EXPECT_EQ(device.reads, 1);
  // A patch inside one sector reads that sector once.
  EXPECT_EQ(io.Write(kSector + 1, data.data(), 2), 2);
  EXPECT_EQ(device.reads, 2);
}

}  // namespace
}  // namespace ferrix
