// The source of a rescue as a Medium: what the system's cache holds is
// taken from there; the rest is read past the cache where the system allows
// it, so that one bad sector costs exactly that sector, and through it
// otherwise.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/platform.h"
#include "rescue/medium.h"

namespace ferrix {

class SourceMedium : public Medium {
 public:
  // Reads `file`, which stays open and is not closed here, in sectors of
  // `sector_size` bytes, or of the size that the system names for it when
  // that is 0.
  SourceMedium(FileHandle file, int sector_size);
  ~SourceMedium() override;
  SourceMedium(const SourceMedium&) = delete;
  SourceMedium& operator=(const SourceMedium&) = delete;

  int SectorSize() override { return sector_size_; }
  int Read(std::int64_t at, unsigned char* buffer, int count) override;

  // True while reads go past the system's cache.
  bool direct() const { return direct_ != NoFile; }

 private:
  // Reads through the direct handle the whole units of direct reads that
  // hold the bytes asked for.
  int ReadDirect(std::int64_t at, unsigned char* buffer, int count);
  void EndDirectReads();

  FileHandle file_;
  FileHandle direct_;
  // The unit of direct reads, which the system sets.
  int direct_unit_;
  int sector_size_;
  int bounce_size_ = 0;
  unsigned char* bounce_ = nullptr;
};

}  // namespace ferrix
