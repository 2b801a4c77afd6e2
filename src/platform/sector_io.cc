#include "platform/sector_io.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace ferrix {

SectorIo::SectorIo(SectorDevice& device, int sector_size, int buffer_size)
    : device_(device),
      sector_size_(sector_size),
      buffer_size_(std::max(buffer_size, sector_size)),
      buffer_(static_cast<unsigned char*>(
          ::operator new(static_cast<std::size_t>(buffer_size_),
                         std::align_val_t(sector_size)))) {}

SectorIo::~SectorIo() {
  ::operator delete(buffer_, std::align_val_t(sector_size_));
}

int SectorIo::Read(std::int64_t position, void* buffer, int count) {
  auto* out = static_cast<unsigned char*>(buffer);
  int done = 0;
  while (done < count) {
    std::int64_t at = position + done;
    int skip = static_cast<int>(at % sector_size_);
    int left = count - done;
    // The sectors that hold the rest, as many as the buffer takes.
    int span = static_cast<int>(std::min<std::int64_t>(
        buffer_size_, (std::int64_t{skip} + left + sector_size_ - 1) /
                          sector_size_ * sector_size_));
    int got = device_.ReadSectors(at - skip, buffer_, span);
    if (got < 0) return done > 0 ? done : -1;
    int useful = std::min(got - skip, left);
    if (useful <= 0) break;
    std::memcpy(out + done, buffer_ + skip, static_cast<std::size_t>(useful));
    done += useful;
    if (got < span) break;
  }
  return done;
}

int SectorIo::Write(std::int64_t position, const void* buffer, int count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  int done = 0;
  while (done < count) {
    std::int64_t at = position + done;
    std::int64_t first = at - at % sector_size_;
    int skip = static_cast<int>(at - first);
    int piece = std::min(buffer_size_ - skip, count - done);
    int end = skip + piece;
    int span = (end + sector_size_ - 1) / sector_size_ * sector_size_;
    // The sectors at either end that the piece covers only in part keep
    // their other bytes; one sector may be both ends.
    if (skip > 0 && ReadSector(first, 0) != sector_size_) return -1;
    bool ends_early = false;
    if (end % sector_size_ != 0 && !(skip > 0 && span == sector_size_)) {
      int last = span - sector_size_;
      int got = ReadSector(first + last, last);
      if (got < 0) return -1;
      // The device ends before that sector: the bytes before it are
      // written, as a disk takes what fits, and the write fails there.
      if (got < sector_size_) {
        ends_early = true;
        span = last;
        piece = last - skip;
        if (piece <= 0) return -1;
      }
    }
    std::memcpy(buffer_ + skip, in + done, static_cast<std::size_t>(piece));
    if (!device_.WriteSectors(first, buffer_, span) || ends_early) return -1;
    done += piece;
  }
  return count;
}

int SectorIo::ReadSector(std::int64_t position, int offset) {
  return device_.ReadSectors(position, buffer_ + offset, sector_size_);
}

}  // namespace ferrix
