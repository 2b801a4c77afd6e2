#include "copy/copy_job.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "copy/copy_range.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/end_run.h"
#include "run/output_failure_guard.h"
#include "run/run_state.h"

namespace ferrix {
namespace {

// Windows never opens or creates a file whose name holds a wildcard; neither
// do we, so that an unexpanded shell pattern never becomes a file.
bool HasWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

void OpenSource() {
  if (!HasWildcard(run.sourceTyped)) {
    run.sourceFile = OpenForReading(run.sourceTyped);
  }
  if (run.sourceFile == NoFile) FailRunWithName("Cannot open ", run.sourceName);
}

// Writing the file that is being read would overwrite bytes before they
// are read. Windows refuses it through the sharing of the source; elsewhere
// the lock may not hold (a file system without locks), so it is refused
// here whatever name the file goes by.
void RefuseSourceAsDestination() {
  if (run.destFile != NoFile && SameFile(run.sourceFile, run.destFile)) {
    CloseFile(run.destFile);
    run.destFile = NoFile;
  }
}

void OpenDestination() {
  if (!HasWildcard(run.destTyped)) {
    run.destFile = FileExists(run.destTyped) ? OpenForWriting(run.destTyped)
                                             : CreateForWriting(run.destTyped);
    RefuseSourceAsDestination();
  }
  if (run.destFile == NoFile) {
    FailRunWithName("Cannot open/create ", run.destName);
  }
}

void Write(int count) {
  if (WriteBlock(run.destFile, TransferBuffer, count) != count) {
    FailRunWithName("Cannot write ", run.destName);
  }
}

// Positions the source and settles the length against what it holds.
void SettleSourceRange() {
  std::int64_t size = FileSizeOf(run.sourceFile);
  if (run.seekEndFirst) PositionFile(run.sourceFile, size);
  SourceRange range = SettleRange(size, run.sourceOffset, run.copyLength);
  if (range.beyond_end) FailRun("Source offset beyond end of file !");
  PositionFile(run.sourceFile, run.sourceOffset);
  if (range.shortened) {
    PrintLine(
        "*** Warning: Length shortend to source size minus source offset !");
  }
  run.copyLength = range.length;
}

// Stands the destination at destOffset, filling the part beyond its end
// with zero bytes from the still untouched transfer buffer.
void PlaceDestination() {
  std::int64_t size = FileSizeOf(run.destFile);
  DestPlacement place =
      PlaceInDestination(size, run.destOffset, run.appendAtEnd);
  run.destOffset = place.offset;
  PositionFile(run.destFile, place.offset - place.gap);
  for (std::int64_t gap = place.gap; gap > 0;) {
    int count = static_cast<int>(std::min<std::int64_t>(gap, BlockSize));
    Write(count);
    gap -= count;
  }
}

void Transfer() {
  while (run.copyLength > 0) {
    int count =
        static_cast<int>(std::min<std::int64_t>(run.copyLength, BlockSize));
    int done = ReadBlock(run.sourceFile, TransferBuffer, count);
    // A source that ends before the settled length, cut short meanwhile or
    // holding less than its size says, has not been copied: a failed read.
    if (done <= 0) FailRunWithName("Cannot read ", run.sourceName);
    Write(done);
    run.copyLength -= done;
  }
}

void OpenAndTransfer() {
  OpenSource();
  SettleSourceRange();
  OpenDestination();
  PlaceDestination();
  Transfer();
}

}  // namespace

void CopyJob() {
  OutputFailureGuard(OpenAndTransfer);
  CloseRunFiles();
  EndRun(0);
}

}  // namespace ferrix
