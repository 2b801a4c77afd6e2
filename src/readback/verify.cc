#include "readback/verify.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/block_transfer.h"
#include "platform/worker.h"
#include "progress/progress.h"
#include "run/console.h"
#include "run/end_run.h"
#include "run/run_state.h"
#include "run/status_line.h"
#include "text/printable.h"

namespace ferrix {
namespace {

// The most read back at a time, and the least a digest's block covers.
constexpr std::int64_t kWindow = 1 << 20;

// The written bytes that are asked to go to the medium at a time, while
// the copy goes on: the sync before the read-back then waits for less.
constexpr std::int64_t kWriteOutStep = 8 << 20;

// The bytes of the source read at a time to be compared.
constexpr int kCompareStep = 128 << 10;

// Differing bytes with fewer alike bytes between them are told as one
// range: a medium that drops or misplaces a stretch of writes leaves bytes
// in it that happen to be right.
constexpr std::int64_t kAlike = 512;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Why a destination that differs after writing is Cannot write: bytes that
// read back other than written and bytes that could not be read back alike.
constexpr char kDiffers[] = "it did not read back as written";

}  // namespace

// The first bytes found to differ: [first, last].
struct Verifier::Difference {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// The destination as it is read back: through a second handle that goes
// around the cache where the system offers one, otherwise through the plain
// one once the synced pages are dropped from the cache.
class Verifier::Reader {
 public:
  explicit Reader(FileHandle file)
      : file_(file),
        sector_(SectorSizeOf(file)),
        buffer_(static_cast<unsigned char*>(
            ::operator new(static_cast<std::size_t>(kWindow + sector_),
                           std::align_val_t(kDirectBufferAlignment)))) {}

  ~Reader() {
    EndDirectReads();
    CloseFile(file_);
    ::operator delete(buffer_, std::align_val_t(kDirectBufferAlignment));
  }

  // Due once the destination is synced.
  void Start() {
    direct_ = OpenDirectReads(file_);
    if (direct_ == NoFile) DropCachedPages(file_);
  }

  // Reads up to a window of the destination from `at`, and no further than
  // `end`. Sets *data to the byte at `at` and returns the number read from
  // there, 0 when none could be: a failed read, or the end of the file.
  int Read(std::int64_t at, std::int64_t end, const unsigned char** data) {
    // Direct reads take whole sectors from a sector's start.
    std::int64_t first = at - at % sector_;
    std::int64_t want = std::min(end - first, kWindow);
    want += (sector_ - want % sector_) % sector_;
    std::int64_t filled = 0;
    while (filled < want) {
      int got = ReadAt(first + filled, buffer_ + filled,
                       static_cast<int>(want - filled));
      if (got <= 0) break;
      filled += got;
    }
    *data = buffer_ + (at - first);
    return static_cast<int>(std::max<std::int64_t>(
        std::min(filled, end - first) - (at - first), 0));
  }

 private:
  int ReadAt(std::int64_t at, unsigned char* buffer, int count) {
    if (direct_ != NoFile) {
      int got = ReadBlockAt(direct_, buffer, count, at);
      if (got != kReadRefused) return got;
      // The file system took the direct handle but refuses its reads.
      EndDirectReads();
      DropCachedPages(file_);
    }
    return ReadBlockAt(file_, buffer, count, at);
  }

  void EndDirectReads() {
    if (direct_ != NoFile) CloseFile(direct_);
    direct_ = NoFile;
  }

  FileHandle file_;
  FileHandle direct_ = NoFile;
  int sector_;
  unsigned char* buffer_;
};

Verifier::Verifier() {
  FileHandle file = OpenReadBack(run.destFile);
  if (file == NoFile)
    throw FailureWithName("Cannot open/create ", RunFile::kDest);
  reader_ = std::make_unique<Reader>(file);
}

Verifier::~Verifier() = default;

void Verifier::Begin(const Plan& plan) {
  std::int64_t gap = plan.gap;
  gap_first_ = plan.dest_first - gap;
  data_first_ = plan.dest_first;
  source_first_ = plan.source_first;
  planned_ = plan.length;
  rescue_ = plan.kind == JobKind::kRescue;
  rereadable_ = !rescue_ && HoldsItsBytes(run.sourceFile);
  digests_ = !rereadable_ || !MayShareBlocks(run.sourceFile, run.destFile);
  buffer_ = std::make_unique<unsigned char[]>(kWindow);
  // Zeroed, and made only where there is a gap or may be holes: a window
  // of zeros in the program's image would cost every run the mapping of it.
  if (gap > 0 || digests_transfer()) {
    zeros_ = std::make_unique<unsigned char[]>(kWindow);
  }
  if (!digests_) return;
  written_out_ = data_first_;
  // A rescue writes whole sectors of the source where it can: digested
  // sector by sector, in whatever order they come, they need no bytes kept.
  std::int64_t unit = kWindow;
  std::int64_t grid = gap_first_;
  if (rescue_) {
    unit = SectorSizeOf(run.sourceFile);
    grid = (plan.dest_first - plan.source_first) % unit;
  }
  std::int64_t block = (kWindow + unit - 1) / unit * unit;
  log_ = std::make_unique<DigestLog>(gap_first_, grid, unit, block);
  Zeros(gap_first_, gap);
}

TransferResult Verifier::Transfer(FileHandle from, FileHandle to,
                                  std::int64_t count, std::int64_t at) {
  return TransferByBlocks(from, to, count, buffer_.get(), kWindow,
                          [&](const unsigned char* data, int got) {
                            log_->Add(at, data, got);
                            at += got;
                            if (at - written_out_ >= kWriteOutStep) {
                              StartWriteOut(to, written_out_,
                                            at - written_out_);
                              written_out_ = at;
                            }
                          });
}

void Verifier::Zeros(std::int64_t at, std::int64_t count) {
  for (std::int64_t end = at + count; at < end;) {
    std::int64_t step = std::min(end - at, kWindow);
    log_->Add(at, zeros_.get(), step);
    at += step;
  }
}

void Verifier::FailInterrupted(std::int64_t at) {
  throw Failure("Interrupted; bytes " + std::to_string(at) + " to " +
                std::to_string(last_ - 1) + " of " + Quoted(run.destName) +
                " not yet verified !");
}

std::int64_t Verifier::ReadBack(
    Reader& reader, std::int64_t first, std::int64_t end,
    const std::function<bool(std::int64_t, const unsigned char*, int)>& take) {
  bool shows = &reader == reader_.get();
  std::int64_t at = first;
  while (at < end && !StopRequested()) {
    const unsigned char* data = nullptr;
    int got = reader.Read(at, end, &data);
    if (got <= 0 || !take(at, data, got)) break;
    at += got;
    // A block told to the byte is read twice; the count stays the range's.
    std::int64_t verified = verified_ += got;
    if (shows) ShowProgress(*pace_, std::min(verified, total_));
  }
  return at;
}

std::int64_t Verifier::ReadStripe(Reader& reader,
                                  const std::vector<DigestedRange>& ranges,
                                  int stripe, int stripes, DigestLog* back) {
  int piece = 0;
  for (const DigestedRange& range : ranges) {
    for (std::int64_t at = range.first, end; at < range.end; at = end) {
      // A piece ends where a block does, so that no unit of the digests is
      // split between the two readers.
      end = std::min(range.end, log_->BlockEnd(log_->BlockOf(at)));
      if (piece++ % stripes != stripe) continue;
      std::int64_t stopped = ReadBack(
          reader, at, end,
          [back](std::int64_t from, const unsigned char* data, int count) {
            back->Add(from, data, count);
            return true;
          });
      back->Finish();
      if (stopped < end) return stopped;
    }
  }
  return -1;
}

bool Verifier::CheckAgainstSource(std::int64_t first, std::int64_t end,
                                  Difference* found) {
  bool differs = false;
  auto compare = [&](std::int64_t at, const unsigned char* data, int count) {
    for (int done = 0; done < count;) {
      std::int64_t pos = at + done;
      // The source in steps that stay in the processor's cache for the
      // comparison.
      int piece = std::min(count - done, kCompareStep);
      const unsigned char* meant = zeros_.get();
      if (pos < data_first_) {
        piece =
            static_cast<int>(std::min<std::int64_t>(piece, data_first_ - pos));
      } else {
        std::int64_t from = source_first_ + (pos - data_first_);
        for (int got = 0; got < piece;) {
          int more = ReadBlockAt(run.sourceFile, buffer_.get() + got,
                                 piece - got, from + got);
          if (more <= 0 && StopRequested()) FailInterrupted(pos);
          if (more <= 0)
            throw FailureWithName("Cannot read ", RunFile::kSource);
          got += more;
        }
        meant = buffer_.get();
      }
      const unsigned char* here = data + done;
      done += piece;
      // Stretches that hold what they should are passed at once.
      if (!differs &&
          std::memcmp(here, meant, static_cast<std::size_t>(piece)) == 0) {
        continue;
      }
      for (int i = 0; i < piece; ++i) {
        if (here[i] != meant[i]) {
          if (!differs) found->first = pos + i;
          differs = true;
          found->last = pos + i;
        } else if (differs && pos + i - found->last >= kAlike) {
          return false;
        }
      }
    }
    return true;
  };
  std::int64_t stopped = ReadBack(*reader_, first, end, compare);
  if (StopRequested()) FailInterrupted(stopped);
  if (differs) return true;
  if (stopped < end) {
    // What cannot be read back is not there.
    *found = {stopped, std::min(end, stopped + kWindow) - 1};
    differs = true;
  }
  return differs;
}

bool Verifier::CheckAgainstDigests(Difference* found,
                                   std::vector<ByteRange>* lost) {
  log_->Finish();
  std::vector<DigestedRange> ranges = log_->Ranges();
  DigestLog back(gap_first_, log_->grid(), log_->unit(), log_->block());
  // Two readers take every other piece, each on a processor of its own
  // where there are two, so that a window is read while another is
  // digested; each digests what it reads, while the bytes are at hand.
  std::int64_t stopped[2] = {-1, -1};
  int stripes = 1;
  std::optional<DigestLog> second_back;
  if (second_reader_) {
    stripes = 2;
    second_back.emplace(gap_first_, log_->grid(), log_->unit(), log_->block());
    worker_->Start([&] {
      stopped[1] = ReadStripe(*second_reader_, ranges, 1, 2, &*second_back);
    });
  }
  stopped[0] = ReadStripe(*reader_, ranges, 0, stripes, &back);
  if (worker_) worker_->Wait();
  if (second_back) back.AddSums(*second_back);
  std::int64_t failed_at = stopped[0] < 0   ? stopped[1]
                           : stopped[1] < 0 ? stopped[0]
                                            : std::min(stopped[0], stopped[1]);
  // A stop cuts the reads short: the blocks read whole before it are
  // compared all the same, and where none differs, the bytes from the
  // block it cut on are not yet verified.
  bool stopped_here = failed_at >= 0 && StopRequested();
  Difference failed;
  for (const DigestedRange& range : ranges) {
    if (failed_at >= range.first && failed_at < range.end) {
      failed = {failed_at, std::min(range.end, failed_at + kWindow) - 1};
    }
  }
  // Every block whose digests differ, and every one from a failed read on,
  // which is not known to hold its bytes: the bytes of it that were written
  // are lost, since its digest cannot tell which. The first block that
  // differs before a failed read is told, else the failed read.
  bool differs = false;
  // The ranges come in order of their first byte: those that end before a
  // block are passed once for all blocks, so that a medium that loses all
  // of them costs no more than the blocks and the ranges.
  std::size_t next = 0;
  for (std::size_t i = 0; i < log_->blocks(); ++i) {
    bool unread = failed_at >= 0 && log_->BlockEnd(i) > failed_at;
    if (!unread && log_->Sum(i) == back.Sum(i)) continue;
    std::int64_t block_first = log_->BlockFirst(i);
    std::int64_t block_end = log_->BlockEnd(i);
    while (next < ranges.size() && ranges[next].end <= block_first) ++next;
    if (unread && stopped_here) {
      if (differs) break;
      // From the first byte written into the block that the stop cut.
      FailInterrupted(std::max(ranges[next].first, block_first));
    }
    bool told = differs || unread;
    for (std::size_t r = next; r < ranges.size() && ranges[r].first < block_end;
         ++r) {
      std::int64_t first = std::max(ranges[r].first, block_first);
      std::int64_t end = std::min(ranges[r].end, block_end);
      if (first >= end) continue;
      if (!told) found->first = first;
      if (!differs && !unread) found->last = end - 1;
      told = true;
      if (!lost->empty() && lost->back().end == first) {
        lost->back().end = end;
      } else {
        lost->push_back({first, end});
      }
    }
    if (!unread) differs = true;
  }
  if (failed_at >= 0) {
    if (!differs) *found = failed;
    differs = true;
  }
  return differs;
}

void Verifier::Check(
    std::int64_t remaining,
    const std::function<void(const std::vector<ByteRange>&)>& lost) {
  if (!SyncFile(run.destFile))
    throw FailureWithName("Cannot write ", RunFile::kDest);
  reader_->Start();
  if (digests_) {
    FileHandle file = OpenReadBack(run.destFile);
    if (file != NoFile) {
      second_reader_ = std::make_unique<Reader>(file);
      second_reader_->Start();
      worker_ = std::make_unique<Worker>();
    }
  }
  CatchStopRequests(StopAtOnce);
  if (digests_) {
    log_->Finish();
    total_ = 0;
    last_ = gap_first_;
    for (const DigestedRange& range : log_->Ranges()) {
      total_ += range.end - range.first;
      last_ = std::max(last_, range.end);
    }
  } else {
    last_ = data_first_ + (planned_ - remaining);
    total_ = last_ - gap_first_;
  }
  // A pass of its own, with its own rate and time left.
  pace_.emplace(total_, false, SteadyMilliseconds);
  pace_->SetPhase("verifying");
  Difference found;
  std::vector<ByteRange> lost_ranges;
  bool differs = digests_ ? CheckAgainstDigests(&found, &lost_ranges)
                          : CheckAgainstSource(gap_first_, last_, &found);
  // The source tells which bytes of the block differ.
  Difference exact;
  if (differs && digests_ && rereadable_ && !StopRequested() &&
      CheckAgainstSource(found.first, last_, &exact)) {
    found = exact;
  }
  EndProgress(*pace_, std::min<std::int64_t>(verified_, total_));
  if (!differs) {
    // The one word of success that -verify asked for; standard output
    // keeps its lines.
    WriteNote("verified " + std::to_string(total_) + " bytes of " +
              Quoted(run.destTyped));
    return;
  }
  PrintLine("*** Warning: Bytes " + std::to_string(found.first) + " to " +
            std::to_string(found.last) + " of " +
            Quoted(Printable(run.destName, ConsoleHighBytes())) +
            " differ after writing !");
  // Told after the difference: `lost` ends the run itself where it cannot
  // keep what it learnt.
  if (lost) {
    if (lost_ranges.empty())
      lost_ranges.push_back({found.first, found.last + 1});
    lost(lost_ranges);
  }
  throw FailureWithName("Cannot write ", RunFile::kDest, kDiffers);
}

}  // namespace ferrix
