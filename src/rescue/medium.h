// What a rescue reads from and what it tells about the bytes it reads: two
// small interfaces, so that the order of its reads can be driven and
// counted in a test against a simulated medium.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "rescue/block_map.h"

namespace ferrix {

class Medium {
 public:
  virtual ~Medium() = default;

  // The smallest unit in which the medium reads: a read that fails costs
  // at least the sectors of this size that it covers, counted from
  // position 0.
  virtual int SectorSize() = 0;

  // Reads `count` bytes from position `at` into `buffer`. Returns the
  // number read (fewer only where the medium ends, or when it delivers a
  // short count), 0 at the end of the medium, -1 when the read fails, or
  // kReadStopped when a stop request cut it short, which tells nothing
  // about the bytes.
  virtual int Read(std::int64_t at, unsigned char* buffer, int count) = 0;
};

// The phases of a rescue, in their order.
enum class RescuePhase { kCopying, kTrimming, kScraping, kRetrying };

class RescueSink {
 public:
  virtual ~RescueSink() = default;

  // The `count` bytes read from source position `at`.
  virtual void Copied(std::int64_t at, const unsigned char* data,
                      int count) = 0;

  // The `count` bytes from source position `at` were read on their own,
  // sector by sector, and failed.
  virtual void Unreadable(std::int64_t at, std::int64_t count) = 0;

  // Asked before every read: true when the rescue must stop there.
  virtual bool StopRequested() = 0;

  // Told after every read, with the map as it stands.
  virtual void Progress(const BlockMap& map, RescuePhase phase) = 0;
};

}  // namespace ferrix
