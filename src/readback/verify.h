// -verify: once the destination is written and synced, the bytes that the
// run wrote are read back from the medium, around the system's cache, and
// compared with what was meant to be there: the source's bytes and zeros for
// the gap; after a rescue only the bytes it rescued in this run, which are
// never read from the failing source again.
//
// Two ways to know what was meant, chosen per job. Where the copy may leave
// the bytes where they are (a clone, a copy on the server), the source is
// read again alongside the destination, so that the copy keeps that way.
// Otherwise the bytes are digested as they are written (DigestLog), the
// copy passing them through the program, and the destination alone is read
// back: the digests cost less than a second read of the source, even one
// from the cache. A block whose digests differ is then compared with the
// source to tell the difference to the byte, where the source can be read
// again; otherwise, and after a rescue, it is told to the block of 1 MiB.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "plan/plan.h"
#include "platform/platform.h"
#include "platform/worker.h"
#include "progress/progress.h"
#include "readback/digest_log.h"
#include "rescue/block_map.h"

namespace ferrix {

class Verifier {
 public:
  // Opens the destination a second time, for reading back; throws the
  // RunFailure Cannot open/create when it cannot be read back (a pipe, a file
  // that may be written but not read), before anything is written.
  Verifier();
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  // The run writes the plan's gap of zero bytes up to where its range lands,
  // then up to its length of source bytes (kUpToTheEnd: to the source's
  // end) from there. Decides how they are checked.
  void Begin(const Plan& plan);

  // True when the copy must pass its bytes through Transfer below and tell
  // its holes to Zeros.
  bool digests_transfer() const { return digests_ && !rescue_; }

  // TransferBytes through the program to the destination's byte `at`,
  // digesting the bytes on their way.
  TransferResult Transfer(FileHandle from, FileHandle to, std::int64_t count,
                          std::int64_t at);

  // The `count` bytes from the destination's byte `at` are `data`, written
  // around the cache by the caller.
  void Digest(std::int64_t at, const unsigned char* data, int count) {
    log_->Add(at, data, count);
  }

  // The `count` bytes from the destination's byte `at` are to read as zeros.
  void Zeros(std::int64_t at, std::int64_t count);

  // Where a rescue tells the bytes it writes.
  DigestLog* rescue_log() { return rescue_ ? log_.get() : nullptr; }

  // Syncs the destination and reads back what the run wrote, now that the
  // copy left `remaining` of the settled length unwritten (a rescue: what
  // it told). Returns when the destination holds it all; otherwise prints
  // the first differing range, hands the destination's bytes that were
  // written and found not held there to `lost`, where one is given, and
  // throws the RunFailure Cannot write. A stop requested meanwhile throws
  // the one of the bytes not yet verified.
  void Check(
      std::int64_t remaining,
      const std::function<void(const std::vector<ByteRange>&)>& lost = {});

 private:
  class Reader;
  struct Difference;

  // Throws the RunFailure of a stop, with the bytes from `at` not yet
  // verified.
  [[noreturn]] void FailInterrupted(std::int64_t at);
  bool CheckAgainstSource(std::int64_t first, std::int64_t end,
                          Difference* found);
  bool CheckAgainstDigests(Difference* found, std::vector<ByteRange>* lost);
  // Reads [first, end) of the destination through `reader`, window by
  // window, handing each to `take` while it returns true. Returns where it
  // stopped: `end`, or where a read failed, `take` refused, or a stop was
  // requested. Only the reader_'s reads are shown.
  std::int64_t ReadBack(
      Reader& reader, std::int64_t first, std::int64_t end,
      const std::function<bool(std::int64_t, const unsigned char*, int)>& take);
  // Reads back, through `reader`, the pieces of `ranges` whose numbers are
  // `stripe` modulo `stripes`, a piece ending where a block of log_ does,
  // and digests them into `back`. Returns where the first read that failed
  // or a stop cut short was, or -1.
  std::int64_t ReadStripe(Reader& reader,
                          const std::vector<DigestedRange>& ranges, int stripe,
                          int stripes, DigestLog* back);

  std::unique_ptr<Reader> reader_;
  // A second reader of the digested bytes, and the worker whose thread
  // reads through it; none where the destination has no second handle.
  std::unique_ptr<Reader> second_reader_;
  std::unique_ptr<Worker> worker_;
  std::unique_ptr<DigestLog> log_;
  // Where the bytes not yet asked to go to the medium begin.
  std::int64_t written_out_ = 0;
  bool digests_ = false;
  bool rescue_ = false;
  // The source gives its bytes again: a differing block is told to the
  // byte.
  bool rereadable_ = false;
  std::int64_t gap_first_ = 0;
  std::int64_t data_first_ = 0;
  std::int64_t source_first_ = 0;
  std::int64_t planned_ = 0;
  // The bytes to read back, the end of the last, and those read so far.
  std::int64_t total_ = 0;
  std::int64_t last_ = 0;
  std::atomic<std::int64_t> verified_ = 0;
  std::optional<ProgressPace> pace_;
  // Two windows' worth of the bytes copied or of the source's, and one of
  // zeros for the gap and the holes.
  std::unique_ptr<unsigned char[]> buffer_;
  std::unique_ptr<unsigned char[]> zeros_;
};

}  // namespace ferrix
