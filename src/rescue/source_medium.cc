#include "rescue/source_medium.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace ferrix {
namespace {

// The largest read the rescue asks for.
constexpr int kLargestRead = 1 << 20;

}  // namespace

SourceMedium::SourceMedium(FileHandle file, int sector_size)
    : file_(file),
      direct_(OpenDirectReads(file)),
      direct_unit_(SectorSizeOf(file)),
      sector_size_(sector_size > 0 ? sector_size : direct_unit_) {
  if (direct_ != NoFile) {
    bounce_size_ = kLargestRead + 2 * direct_unit_;
    bounce_ = static_cast<unsigned char*>(
        ::operator new(static_cast<std::size_t>(bounce_size_),
                       std::align_val_t(kDirectBufferAlignment)));
  }
  // Reads through the cache must not reach ahead into sectors that fail.
  AdviseScatteredReads(file_);
}

SourceMedium::~SourceMedium() { EndDirectReads(); }

void SourceMedium::EndDirectReads() {
  if (direct_ == NoFile) return;
  CloseFile(direct_);
  direct_ = NoFile;
  ::operator delete(bounce_, std::align_val_t(kDirectBufferAlignment));
  bounce_ = nullptr;
}

int SourceMedium::Read(std::int64_t at, unsigned char* buffer, int count) {
  count = std::min(count, kLargestRead);
  if (direct_ != NoFile) {
    // Bytes in the system's cache were read from the medium before and are
    // good; only the rest needs the medium itself.
    int cached = ReadCachedAt(file_, buffer, count, at);
    if (cached > 0 || cached == kReadStopped) return cached;
    int done = ReadDirect(at, buffer, count);
    if (done != kReadRefused) return done;
    // The file system took the direct handle but refuses its reads.
    EndDirectReads();
  }
  int done = ReadBlockAt(file_, buffer, count, at);
  return done < 0 && done != kReadStopped ? -1 : done;
}

int SourceMedium::ReadDirect(std::int64_t at, unsigned char* buffer,
                             int count) {
  std::int64_t first = at - at % direct_unit_;
  std::int64_t end = at + count;
  std::int64_t short_of_unit =
      (direct_unit_ - end % direct_unit_) % direct_unit_;
  // The last unit below the largest offset cannot be read whole; the
  // handle through the cache reads what lies there.
  if (short_of_unit > std::numeric_limits<std::int64_t>::max() - end) {
    return ReadBlockAt(file_, buffer, count, at);
  }
  end += short_of_unit;
  int done =
      ReadBlockAt(direct_, bounce_, static_cast<int>(end - first), first);
  if (done < 0) return done;
  std::int64_t got = std::min<std::int64_t>(done - (at - first), count);
  // A count that stops short of `at` comes where the file ends before it,
  // or where the system moved fewer bytes than asked; the aligned read
  // would only stop there again, and the handle through the cache tells
  // the two apart.
  if (got <= 0) return ReadBlockAt(file_, buffer, count, at);
  std::memcpy(buffer, bounce_ + (at - first), static_cast<std::size_t>(got));
  return static_cast<int>(got);
}

}  // namespace ferrix
