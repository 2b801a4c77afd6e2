#include "copy/rescue.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "copy/rescue_map.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/end_run.h"
#include "run/run_state.h"
#include "text/printable.h"

namespace ferrix {
namespace {

std::vector<ByteRange> unreadable;
std::int64_t unreadable_bytes = 0;

// The block under rescue: it is read into TransferBuffer, whose first byte
// is the source byte `source_at` and goes to the destination at `dest_at`.
struct Block {
  std::int64_t source_at;
  std::int64_t dest_at;
  // Source bytes from here on go where the destination held nothing
  // before the run.
  std::int64_t beyond_old_end;
};

enum class Stop { kComplete, kEnd, kFailed };

// Reads the source bytes from *at up to `end` into their place in the
// buffer, continuing short reads; leaves *at at the first byte not read.
Stop ReadSpan(const Block& block, std::int64_t* at, std::int64_t end) {
  while (*at < end) {
    int done =
        ReadBlockAt(run.sourceFile, TransferBuffer + (*at - block.source_at),
                    static_cast<int>(end - *at), *at);
    if (done < 0) return Stop::kFailed;
    if (done == 0) return Stop::kEnd;
    *at += done;
  }
  return Stop::kComplete;
}

// Writes the buffer's bytes for the source bytes [first, end) at their
// place in the destination.
void Put(const Block& block, std::int64_t first, std::int64_t end) {
  if (first >= end) return;
  PositionFile(run.destFile, block.dest_at + (first - block.source_at));
  int count = static_cast<int>(end - first);
  if (WriteBlock(run.destFile, TransferBuffer + (first - block.source_at),
                 count) != count) {
    FailRunWithName("Cannot write ", run.destName);
  }
}

// Gives up the source bytes [first, end): they are noted, and their place
// in the destination is left as it was, or zero-filled where it was not
// part of the destination before.
void GiveUp(const Block& block, std::int64_t first, std::int64_t end) {
  AddUnreadable(&unreadable, {first, end});
  unreadable_bytes += end - first;
  std::int64_t zeros = std::max(first, block.beyond_old_end);
  if (zeros >= end) return;
  std::memset(TransferBuffer + (zeros - block.source_at), 0,
              static_cast<std::size_t>(end - zeros));
  Put(block, zeros, end);
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

int RescueBlock(std::int64_t source_at, std::int64_t dest_at, int count) {
  // The run has written the destination up to dest_at and nothing from
  // there on, so what it holds beyond dest_at now is what it held before
  // the run. A size that cannot be taken keeps every byte.
  std::int64_t size = FileSizeOf(run.destFile);
  Block block{source_at, dest_at,
              size < 0 ? std::numeric_limits<std::int64_t>::max()
                       : source_at + std::max<std::int64_t>(size - dest_at, 0)};
  std::int64_t end = source_at + count;
  std::int64_t at = source_at;
  Stop stop = ReadSpan(block, &at, end);
  Put(block, source_at, at);
  if (stop == Stop::kFailed) {
    int sector_size = SectorSizeOf(run.sourceFile);
    while (at < end) {
      std::int64_t first = at;
      std::int64_t sector_end = SectorEnd(at, sector_size, end);
      stop = ReadSpan(block, &at, sector_end);
      Put(block, first, at);
      if (stop == Stop::kEnd) break;
      if (stop == Stop::kFailed) {
        GiveUp(block, at, sector_end);
        at = sector_end;
      }
    }
  }
  PositionFile(run.sourceFile, at);
  PositionFile(run.destFile, dest_at + (at - source_at));
  return static_cast<int>(at - source_at);
}

std::int64_t UnreadableBytes() { return unreadable_bytes; }

void ReportUnreadable() {
  for (const ByteRange& range : unreadable) {
    PrintLine("*** Warning: Cannot read bytes " + std::to_string(range.first) +
              " to " + std::to_string(range.end - 1) + " of " +
              Quoted(Printable(run.sourceName, ConsoleHighBytes())) + " !");
  }
  if (unreadable_bytes > 0) {
    FailRun(std::to_string(unreadable_bytes) + " bytes of " +
            Quoted(run.sourceName) + " could not be read !");
  }
}

}  // namespace ferrix
