// Copies onto and off a disk around the system's cache, at the disk's speed:
// requests of a few MiB, several of them in flight, so that the disk never
// waits for the program; the other file is read or written in order as it
// comes. Plain code over two small interfaces, the disk's queue of requests
// and the other file's stream, so that a test can give it a disk that ends
// its requests in any order or fails one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/block_transfer.h"
#include "platform/platform.h"

namespace ferrix {

// A disk as it takes direct requests: at positions and of counts that are
// multiples of its sector size, into buffers aligned to it, several at once.
class DirectDevice {
 public:
  virtual ~DirectDevice() = default;

  virtual int sector_size() const = 0;

  // Starts the request numbered `slot`: a read or a write, as the device was
  // opened for, of `count` bytes at `position`. Its end is told by Finish.
  virtual void Start(int slot, unsigned char* buffer, int count,
                     std::int64_t position) = 0;

  // Waits until a started request ends. Returns its slot, with *result the
  // bytes it moved, fewer only where the device ends, or -1 when it failed.
  virtual int Finish(int* result) = 0;

  // Reads the sector at `position` at once, around the cache. Returns the
  // bytes read, fewer only where the device ends, or -1.
  virtual int ReadSector(std::int64_t position, unsigned char* buffer) = 0;
};

// The other file, read or written in order.
class StreamSide {
 public:
  virtual ~StreamSide() = default;
  // Reads up to `count` bytes: the number read, 0 at the end, -1 on failure.
  virtual int Read(unsigned char* buffer, int count) = 0;
  // Writes all `count` bytes; false on failure.
  virtual bool Write(const unsigned char* buffer, int count) = 0;
};

// What a direct transfer achieved, as TransferBytes tells it, and why it
// failed, taken when it failed.
struct DirectOutcome {
  TransferResult result;
  std::string reason;
};

// Told the bytes that the device has taken (written) or given (read and
// passed on) so far, counted in order from the first.
using BytesTaken = std::function<void(std::int64_t taken)>;

// The most one request moves, and the requests in flight at once.
inline constexpr int kDirectChunk = 4 << 20;
inline constexpr int kDirectDepth = 4;

// Copies up to `count` bytes from `from` onto the device from its byte `at`.
// A sector that the range covers in part is read, changed and written
// whole: the bytes outside the range keep what they held. Shows the bytes
// read to `seen` in order, and the bytes the device took to `taken`.
// Stops at the end of `from` or at the first failure; `moved` counts the
// bytes written in full, in order.
DirectOutcome WriteToDevice(StreamSide& from, DirectDevice& to, std::int64_t at,
                            std::int64_t count, const BytesTaken& taken,
                            const BlockSeen& seen);

// Copies up to `count` bytes of the device from its byte `at` to `to`, as
// WriteToDevice does the other way; stops where the device ends.
DirectOutcome ReadFromDevice(DirectDevice& from, std::int64_t at,
                             std::int64_t count, StreamSide& to,
                             const BytesTaken& taken, const BlockSeen& seen);

// Opens `file`, a disk, a second time for direct requests: reads, or for
// writes reads and writes. Returns null where the system offers none for
// it; then the copy goes the system's way.
std::unique_ptr<DirectDevice> OpenDirectDevice(FileHandle file, bool writes);

// StreamSide over the file's position.
class FileStream : public StreamSide {
 public:
  explicit FileStream(FileHandle file) : file_(file) {}
  int Read(unsigned char* buffer, int count) override {
    return ReadBlock(file_, buffer, count);
  }
  bool Write(const unsigned char* buffer, int count) override {
    return WriteBlock(file_, buffer, count) == count;
  }

 private:
  FileHandle file_;
};

}  // namespace ferrix
