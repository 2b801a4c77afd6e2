#include "platform/direct_transfer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace ferrix {
namespace {

// One request in flight: the bytes of the range it carries, [first, end),
// and the sectors it covers, `span` bytes from `base`.
struct Piece {
  std::int64_t first = 0;
  std::int64_t end = 0;
  std::int64_t base = 0;
  int span = 0;
  int done = 0;
  bool finished = false;
  bool failed = false;
  std::string reason;
};

// The buffers of the requests, one per slot, and a sector's scratch.
class Buffers {
 public:
  Buffers(std::int64_t chunk, int sector)
      : chunk_(chunk),
        alignment_(std::max(sector, kDirectBufferAlignment)),
        memory_(static_cast<unsigned char*>(::operator new(
            static_cast<std::size_t>(chunk* kDirectDepth + sector),
            std::align_val_t(alignment_)))) {}
  ~Buffers() { ::operator delete(memory_, std::align_val_t(alignment_)); }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;

  unsigned char* slot(int index) { return memory_ + chunk_ * index; }
  unsigned char* scratch() { return memory_ + chunk_ * kDirectDepth; }

 private:
  std::int64_t chunk_;
  int alignment_;
  unsigned char* memory_;
};

// The requests in flight, in the order of their bytes: the oldest is
// ended first, and its slot taken again by the next request.
class Pieces {
 public:
  Pieces(DirectDevice& device, int sector)
      : device_(device),
        sector_(sector),
        chunk_(std::max<std::int64_t>(kDirectChunk / sector * sector, sector)),
        buffers_(chunk_, sector) {}

  bool full() const { return in_flight_ == kDirectDepth; }
  bool empty() const { return in_flight_ == 0; }

  // The next piece, from the device's byte `first` to the end of its chunk
  // or `limit`, whichever comes first; sectors from `first`'s on.
  Piece& Add(std::int64_t first, std::int64_t limit, unsigned char** buffer) {
    int slot = (front_ + in_flight_) % kDirectDepth;
    Piece& piece = pieces_[slot];
    piece = Piece();
    piece.first = first;
    piece.end = std::min(limit, (first / chunk_ + 1) * chunk_);
    piece.base = first - first % sector_;
    piece.span = Round(piece.end - piece.base);
    *buffer = buffers_.slot(slot);
    last_ = slot;
    return piece;
  }

  // Starts the piece just added.
  void Start() {
    Piece& piece = pieces_[last_];
    ++in_flight_;
    device_.Start(last_, buffers_.slot(last_), piece.span, piece.base);
  }

  // Waits for the oldest piece to end and hands it over; its slot is free
  // again. `go_on` tells whether a short request is continued, as a write
  // is that the device took in part.
  Piece& TakeOldest(bool go_on, unsigned char** buffer) {
    while (!pieces_[front_].finished) {
      int result = 0;
      int slot = device_.Finish(&result);
      Piece& piece = pieces_[slot];
      if (result < 0) {
        piece.failed = true;
        piece.reason = LastFailureReason();
      } else {
        piece.done += result;
        if (go_on && result > 0 && piece.done < piece.span) {
          device_.Start(slot, buffers_.slot(slot) + piece.done,
                        piece.span - piece.done, piece.base + piece.done);
          continue;
        }
      }
      piece.finished = true;
    }
    int slot = front_;
    front_ = (front_ + 1) % kDirectDepth;
    --in_flight_;
    *buffer = buffers_.slot(slot);
    return pieces_[slot];
  }

  int Round(std::int64_t count) const {
    return static_cast<int>((count + sector_ - 1) / sector_ * sector_);
  }
  unsigned char* scratch() { return buffers_.scratch(); }

 private:
  DirectDevice& device_;
  int sector_;
  std::int64_t chunk_;
  Buffers buffers_;
  std::array<Piece, kDirectDepth> pieces_;
  int front_ = 0;
  int in_flight_ = 0;
  int last_ = 0;
};

std::int64_t Limit(std::int64_t at, std::int64_t count) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  return count > kMost - at ? kMost : at + count;
}

// Puts into `buffer`, which holds the sectors from `base`, the device's own
// bytes of the sector at `sector_at` outside [keep_first, keep_end), the
// range's bytes. Returns false when the sector cannot be read.
bool KeepOutside(DirectDevice& device, unsigned char* scratch,
                 unsigned char* buffer, std::int64_t base,
                 std::int64_t sector_at, std::int64_t keep_first,
                 std::int64_t keep_end) {
  int sector = device.sector_size();
  int got = device.ReadSector(sector_at, scratch);
  if (got < 0) return false;
  // Where the device ends inside the sector, the write fails there.
  std::fill(scratch + std::max(got, 0), scratch + sector, 0);
  for (std::int64_t i = sector_at; i < sector_at + sector; ++i) {
    if (i < keep_first || i >= keep_end) {
      buffer[i - base] = scratch[i - sector_at];
    }
  }
  return true;
}

}  // namespace

DirectOutcome WriteToDevice(StreamSide& from, DirectDevice& to, std::int64_t at,
                            std::int64_t count, const BytesTaken& taken,
                            const BlockSeen& seen) {
  const int sector = to.sector_size();
  Pieces pieces(to, sector);
  const std::int64_t limit = Limit(at, count);
  DirectOutcome outcome;
  std::string read_reason;
  bool read_failed = false;
  bool write_failed = false;
  bool source_ended = false;
  std::int64_t next = at;
  auto take_oldest = [&] {
    unsigned char* buffer;
    Piece& piece = pieces.TakeOldest(true, &buffer);
    if (write_failed) return;
    if (piece.failed || piece.done < piece.span) {
      write_failed = true;
      outcome.reason = piece.reason;
      return;
    }
    outcome.result.moved += piece.end - piece.first;
    if (taken) taken(outcome.result.moved);
  };
  while (!source_ended && !read_failed && !write_failed && next < limit) {
    if (pieces.full()) {
      take_oldest();
      continue;
    }
    unsigned char* buffer;
    Piece& piece = pieces.Add(next, limit, &buffer);
    int skip = static_cast<int>(piece.first - piece.base);
    int want = static_cast<int>(piece.end - piece.first);
    int got = 0;
    while (got < want) {
      int more = from.Read(buffer + skip + got, want - got);
      if (more == 0) source_ended = true;
      if (more < 0) {
        read_failed = true;
        read_reason = LastFailureReason();
      }
      if (more <= 0) break;
      got += more;
    }
    if (got == 0) break;
    if (seen) seen(buffer + skip, got);
    piece.end = piece.first + got;
    piece.span = pieces.Round(piece.end - piece.base);
    std::int64_t tail = piece.end - piece.end % sector;
    bool kept =
        (skip == 0 || KeepOutside(to, pieces.scratch(), buffer, piece.base,
                                  piece.base, piece.first, piece.end)) &&
        (tail == piece.end ||
         KeepOutside(to, pieces.scratch(), buffer, piece.base, tail,
                     piece.first, piece.end));
    if (!kept) {
      // The sector that the write must keep in part cannot be read: the
      // write fails, as on a disk that takes whole sectors only.
      std::string reason = LastFailureReason();
      while (!pieces.empty() && !write_failed) take_oldest();
      if (!write_failed) outcome.reason = reason;
      write_failed = true;
      break;
    }
    pieces.Start();
    next = piece.end;
  }
  while (!pieces.empty()) take_oldest();
  if (write_failed) {
    outcome.result.fault = TransferFault::kWrite;
  } else if (read_failed) {
    outcome.result.fault = TransferFault::kRead;
    outcome.reason = read_reason;
  }
  return outcome;
}

DirectOutcome ReadFromDevice(DirectDevice& from, std::int64_t at,
                             std::int64_t count, StreamSide& to,
                             const BytesTaken& taken, const BlockSeen& seen) {
  Pieces pieces(from, from.sector_size());
  const std::int64_t limit = Limit(at, count);
  DirectOutcome outcome;
  bool stopped = false;
  std::int64_t next = at;
  for (;;) {
    while (!stopped && !pieces.full() && next < limit) {
      unsigned char* buffer;
      next = pieces.Add(next, limit, &buffer).end;
      pieces.Start();
    }
    if (pieces.empty()) break;
    unsigned char* buffer;
    Piece& piece = pieces.TakeOldest(false, &buffer);
    if (stopped) continue;
    if (piece.failed) {
      outcome.result.fault = TransferFault::kRead;
      outcome.reason = piece.reason;
      stopped = true;
      continue;
    }
    std::int64_t skip = piece.first - piece.base;
    std::int64_t want = piece.end - piece.first;
    // A read that ends early ends where the device does.
    int got =
        static_cast<int>(std::clamp<std::int64_t>(piece.done - skip, 0, want));
    if (got < want) stopped = true;
    if (got == 0) continue;
    if (!to.Write(buffer + skip, got)) {
      outcome.result.fault = TransferFault::kWrite;
      outcome.reason = LastFailureReason();
      stopped = true;
      continue;
    }
    if (seen) seen(buffer + skip, got);
    outcome.result.moved += got;
    if (taken) taken(outcome.result.moved);
  }
  return outcome;
}

}  // namespace ferrix
