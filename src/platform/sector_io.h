// Reads and writes of any size at any position on a disk or drive that
// takes whole sectors only, as Windows' volumes and physical drives do:
// every request becomes reads and writes of whole sectors, at sector
// boundaries, through a buffer aligned to the sector size; a sector that a
// write covers only in part is read, changed and written whole. Plain code
// over a small interface, so that a test can give it a device that refuses
// every request out of line, which Wine never does.
#pragma once

#include <cstdint>

namespace ferrix {

// A device as it takes requests: positions and counts are multiples of the
// sector size, and buffers are aligned to it.
class SectorDevice {
 public:
  virtual ~SectorDevice() = default;

  // Reads `count` bytes from `position` into `buffer`. Returns the number
  // read, fewer only where the device ends, 0 at its end, or -1 when the
  // read fails.
  virtual int ReadSectors(std::int64_t position, unsigned char* buffer,
                          int count) = 0;

  // Writes all `count` bytes from `buffer` at `position`. Returns false
  // when the write fails.
  virtual bool WriteSectors(std::int64_t position, const unsigned char* buffer,
                            int count) = 0;
};

class SectorIo {
 public:
  // Works on `device`, whose sectors hold `sector_size` bytes (a power of
  // two), through a buffer of `buffer_size` bytes, a multiple of the
  // sector size, which it allocates.
  SectorIo(SectorDevice& device, int sector_size, int buffer_size);
  ~SectorIo();
  SectorIo(const SectorIo&) = delete;
  SectorIo& operator=(const SectorIo&) = delete;

  // Reads up to `count` bytes from `position` into `buffer`. Returns the
  // number read, fewer where the device ends or where a read past the
  // first fails, 0 at the device's end, or -1 when the first read fails.
  int Read(std::int64_t position, void* buffer, int count);

  // Writes the `count` bytes from `buffer` at `position`; the other bytes
  // of the sectors it touches keep what they held. Returns `count`, or -1
  // when a read or a write fails, or where the device ends before the last
  // byte: then the bytes before its end are written, as a disk takes what
  // fits. What was written before a failure stays.
  int Write(std::int64_t position, const void* buffer, int count);

 private:
  // Reads the sector at `position` into the buffer at `offset`, as
  // ReadSectors returns.
  int ReadSector(std::int64_t position, int offset);

  SectorDevice& device_;
  int sector_size_;
  int buffer_size_;
  unsigned char* buffer_;
};

}  // namespace ferrix
