#include "job/copy_job.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/copy_range.h"
#include "plan/plan.h"
#include "plan/transfer_way.h"
#include "platform/direct_transfer.h"
#include "platform/platform.h"
#include "platform/way_log.h"
#include "progress/progress.h"
#include "readback/verify.h"
#include "rescue/map_view_file.h"
#include "rescue/rescue_run.h"
#include "rescue/source_medium.h"
#include "run/console.h"
#include "run/end_run.h"
#include "run/output_failure_guard.h"
#include "run/run_state.h"
#include "text/printable.h"

namespace ferrix {
namespace {

// Windows never opens or creates a file whose name holds a wildcard; neither
// do we, so that an unexpanded shell pattern never becomes a file. The '?'
// of a prefix such as "\\?\" is none.
bool HasWildcard(const std::string& name) {
  return name.find_first_of("*?", NameSpacePrefixLength(name)) !=
         std::string::npos;
}

constexpr char kSameFile[] = "the same file as the source";
constexpr char kWildcardReason[] = "a name holding * or ? opens no file";

void OpenSource() {
  if (HasWildcard(run.sourceTyped)) {
    throw FailureWithName("Cannot open ", RunFile::kSource, kWildcardReason);
  }
  run.sourceFile = OpenForReading(run.sourceTyped);
  if (run.sourceFile == NoFile) {
    throw FailureWithName("Cannot open ", RunFile::kSource,
                          LastFailureReason());
  }
}

// Whatever name the file goes by, some destinations are refused as though
// the open had failed. Writing the file that is being read would overwrite
// bytes before they are read; Windows refuses it through the sharing of the
// source, but elsewhere the lock may not hold (a file system without locks).
// And the file or pipe that standard output writes to, or with -progress
// standard error, would take the program's own text among its bytes; the
// rescue's map, which is replaced by a new file as the rescue goes, would
// take the rescued bytes away with the old one. Returns why the open
// destination is refused, or nothing.
std::string_view UnsafeDestination() {
  if (SameFile(run.sourceFile, run.destFile)) return kSameFile;
  if (IsStandardStream(run.destFile, StandardStream::kOutput)) {
    return "standard output's file";
  }
  if (run.progress && IsStandardStream(run.destFile, StandardStream::kError)) {
    return "standard error's file, where -progress writes";
  }
  if (!run.mapName.empty() && NamesFile(run.mapName, run.destFile)) {
    return "the rescue map's file";
  }
  return {};
}

// Returns true when the run created the destination.
bool OpenDestination() {
  if (HasWildcard(run.destTyped)) {
    throw FailureWithName("Cannot open/create ", RunFile::kDest,
                          kWildcardReason);
  }
  bool existed = FileExists(run.destTyped);
  run.destFile =
      existed ? OpenForWriting(run.destTyped) : CreateForWriting(run.destTyped);
  if (run.destFile == NoFile) {
    std::string reason = LastFailureReason();
    // The source's own lock or share mode is what refuses the source.
    if (NamesFile(run.destTyped, run.sourceFile)) reason = kSameFile;
    throw FailureWithName("Cannot open/create ", RunFile::kDest, reason);
  }
  // A file that the run has just created is none of these: where the
  // system tells two files apart poorly, it could only be refused wrongly,
  // and left behind empty. A drive is never created, also where the system
  // finds no entry of its name (Windows: \\.\X:).
  bool created = !existed && !IsDevice(run.destFile);
  std::string_view unsafe = created ? std::string_view() : UnsafeDestination();
  if (!unsafe.empty()) {
    CloseFile(run.destFile);
    run.destFile = NoFile;
    throw FailureWithName("Cannot open/create ", RunFile::kDest, unsafe);
  }
  return created;
}

constexpr char kNoEndToReverseFrom[] =
    "its end is unknown, so it cannot be read backward";
constexpr char kOnlyInOrder[] =
    "it gives its bytes only in order, so it cannot be read backward";
constexpr char kNoMapInOrder[] =
    "it gives its bytes only in order, so no map can resume it";
constexpr char kNoEndToSeek[] =
    "its end is unknown until it is read, so -seekeof cannot seek to it";

// The source's size, or -1 where it says nothing of where its bytes end
// (a pipe, a character device, a file of /proc or /sys): such a source is
// read to its end.
std::int64_t SourceSize() {
  return SizeTellsEnd(run.sourceFile) ? FileSizeOf(run.sourceFile) : -1;
}

// Skips `count` bytes of a source that gives them only in order by reading
// them, into a buffer of its own: the transfer buffer stays zero for the
// gap. Each read waits for bytes first: a FIFO whose writer has not come
// yet reads as ended. Returns false when the source ended before a byte
// beyond them.
bool SkipInOrder(std::int64_t count) {
  std::vector<unsigned char> skipped(BlockSize);
  while (StreamHoldsMore(run.sourceFile)) {
    if (count == 0) return true;
    int got =
        ReadBlock(run.sourceFile, skipped.data(),
                  static_cast<int>(std::min<std::int64_t>(count, BlockSize)));
    if (got < 0) {
      throw FailureWithName("Cannot read ", RunFile::kSource,
                            LastFailureReason());
    }
    if (got == 0) return false;
    count -= got;
  }
  return false;
}

// True when a byte lies at the offset of a source whose size is unknown:
// one read there tells, or for a source read in order the skip to it.
bool HoldsByteAtOffset() {
  if (!CanPosition(run.sourceFile)) return SkipInOrder(run.sourceOffset);
  char probe;
  return ReadBlockAt(run.sourceFile, &probe, 1, run.sourceOffset) != 0;
}

constexpr char kShortened[] =
    "*** Warning: Length shortend to source size minus source offset !";

// Positions the source and settles the length against what it holds.
SourceRange SettleSourceRange() {
  std::int64_t size = SourceSize();
  if (run.seekEndFirst && !SizeTellsEnd(run.sourceFile)) {
    throw FailureWithName("Cannot read ", RunFile::kSource, kNoEndToSeek);
  }
  if (run.reverse && !CanPosition(run.sourceFile)) {
    throw FailureWithName("Cannot read ", RunFile::kSource, kOnlyInOrder);
  }
  if (!run.mapName.empty() && !CanPosition(run.sourceFile)) {
    throw FailureWithName("Cannot read ", RunFile::kSource, kNoMapInOrder);
  }
  if (run.seekEndFirst) PositionFile(run.sourceFile, size);
  SourceRange range = SettleRange(size, run.sourceOffset, run.copyLength);
  // Without a size, whether anything lies at the offset is found before
  // the destination is touched.
  if (range.beyond_end || (range.end_unknown && !HoldsByteAtOffset())) {
    throw Failure("Source offset beyond end of file !");
  }
  // A rescue backward begins at the end, which only the reads of a
  // source of unknown size can find; -l gives it one to begin at.
  if (range.length == kUpToTheEnd && run.rescue && run.reverse &&
      CanPosition(run.sourceFile)) {
    throw FailureWithName("Cannot read ", RunFile::kSource,
                          kNoEndToReverseFrom);
  }
  PositionFile(run.sourceFile, run.sourceOffset);
  if (range.shortened) PrintLine(kShortened);
  return range;
}

// What the copy knows of the destination while it fills the range.
struct Destination {
  // Its size when it was opened, -1 when unknown; 0 for one the run made.
  std::int64_t old_size = -1;
  // Where its bytes end: zeros beyond are owed, not made. -1 when unknown.
  std::int64_t end = -1;
  // Of the range, the bytes done (copied, or zeros made or owed) and the
  // bytes made in the file itself.
  std::int64_t done = 0;
  std::int64_t made = 0;
  // The run created it, and it has been let keep holes.
  bool created = false;
  bool holes_allowed = false;
  // How the data goes, and the disk's direct requests where it goes so.
  TransferWay way = TransferWay::kSystem;
  std::unique_ptr<DirectDevice> direct;
};

FileKind FileKindOf(FileHandle file) {
  if (IsDevice(file)) return FileKind::kDevice;
  return HoldsItsBytes(file) ? FileKind::kRegular : FileKind::kStream;
}

// Settles how the data of the copy goes. A disk that the system offers no
// direct requests for is copied the system's way.
void ChooseWay(Destination& dest) {
  dest.way =
      ChooseTransferWay(FileKindOf(run.sourceFile), FileKindOf(run.destFile));
  if (dest.way != TransferWay::kSystem) {
    bool writes = dest.way == TransferWay::kDirectWrites;
    dest.direct =
        OpenDirectDevice(writes ? run.destFile : run.sourceFile, writes);
    if (!dest.direct) dest.way = TransferWay::kSystem;
  }
  NoteWayTaken(TransferWayName(dest.way));
}

// A gap from which a file that the run created is let keep holes.
constexpr std::int64_t kLargeGap = 1 << 20;

// Lets a destination that the run created keep the holes it is about to
// get, the source's or a large gap: some systems keep none unless asked
// (Windows: a sparse file). A file that existed is left as it was.
void AllowHolesIn(Destination& dest) {
  if (!dest.created || dest.holes_allowed) return;
  AllowHoles(run.destFile);
  dest.holes_allowed = true;
}

// A run that ends before it made any byte of the range leaves the
// destination at the size it found: a gap it added goes, and a file it
// created is empty again.
void PutBackSize(const Destination& dest) {
  if (dest.made == 0 && dest.old_size >= 0 &&
      FileSizeOf(run.destFile) > dest.old_size) {
    SetFileSize(run.destFile, dest.old_size);
  }
}

// Hands back the error. The `reason` is taken before: putting the size back
// is a call of its own.
[[noreturn]] void FailCopy(const Destination& dest, const char* text,
                           RunFile file, const std::string& reason) {
  PutBackSize(dest);
  throw FailureWithName(text, file, reason);
}

// Where the system's own end of a stopped program tells nothing, a plain
// copy takes the stop requests itself, goes in steps, and after each one
// that a request came during ends with the bytes of the range not yet
// copied; what was copied before them stays. Elsewhere the requests end it
// as they end any program.
bool stops_caught = false;

// A second request, a second or more after the first, ends the copy at
// once.
[[noreturn]] void StopCopyAtOnce() {
  ExitAside("*** ERROR: Stopped at once; \"" +
                Printable(run.destName, ConsoleHighBytes()) +
                "\" holds the bytes copied so far !",
            1);
}

void CatchStopsOfCopy() {
  if (!SystemStopEndsSilently()) return;
  CatchStopRequests(StopCopyAtOnce);
  stops_caught = true;
}

void EndIfStopped(const Plan& plan, const Destination& dest) {
  if (!StopRequested()) return;
  PutBackSize(dest);
  std::string first = std::to_string(plan.source_first + dest.done);
  std::string source = "\"" + run.sourceName + "\"";
  if (plan.length == kUpToTheEnd) {
    throw Failure("Interrupted; bytes from " + first + " to the end of " +
                  source + " not yet copied !");
  }
  throw Failure("Interrupted; bytes " + first + " to " +
                std::to_string(plan.source_first + plan.length - 1) + " of " +
                source + " not yet copied !");
}

// Stands the destination where the plan places the range. The part beyond
// its end reads as zeros: a hole where the file system keeps them,
// otherwise zero bytes written.
void PlaceDestination(const Plan& plan, Destination& dest) {
  dest.old_size = plan.dest_size;
  dest.created = plan.dest_created;
  DestPlacement place{plan.dest_first, plan.gap, false};
  if (place.gap == 0) {
    // A refused offset past 0 would have the bytes written elsewhere, at
    // the start of a device whose end is unknown. A negative one writes
    // at the start, and a stream cannot be positioned at all.
    if (!PositionFile(run.destFile, place.offset) && place.offset > 0) {
      throw FailureWithName(
          "Cannot write ", RunFile::kDest,
          "it cannot be positioned at byte " + std::to_string(place.offset));
    }
  } else {
    if (place.gap >= kLargeGap) AllowHolesIn(dest);
    if (!AppendZeros(run.destFile, place.offset - place.gap, place.gap, kZeros,
                     BlockSize)) {
      FailCopy(dest, "Cannot write ", RunFile::kDest, LastFailureReason());
    }
  }
  dest.end = dest.old_size < 0 ? -1 : std::max(dest.old_size, place.offset);
}

// Makes the zeros owed beyond the destination's end up to where the copy
// stands, before bytes go behind them or the copy ends.
void SettleOwedZeros(const Plan& plan, Destination& dest) {
  std::int64_t at = plan.dest_first + dest.done;
  if (dest.end < 0 || at <= dest.end) return;
  if (!AppendZeros(run.destFile, dest.end, at - dest.end, kZeros, BlockSize)) {
    FailCopy(dest, "Cannot write ", RunFile::kDest, LastFailureReason());
  }
  dest.made += at - dest.end;
  dest.end = at;
}

// The source holds a hole of `length` bytes here: the destination reads
// zeros there, made inside its old bytes, owed beyond them.
void CopyHole(const Plan& plan, Destination& dest, ProgressPace& pace,
              Verifier* verifier, std::int64_t length) {
  std::int64_t at = plan.dest_first + dest.done;
  if (verifier && verifier->digests_transfer()) verifier->Zeros(at, length);
  std::int64_t inside =
      dest.end < 0 ? length
                   : std::clamp<std::int64_t>(dest.end - at, 0, length);
  if (inside > 0 && !ZeroBytes(run.destFile, at, inside, kZeros, BlockSize)) {
    FailCopy(dest, "Cannot write ", RunFile::kDest, LastFailureReason());
  }
  dest.made += inside;
  dest.done += length;
  ShowProgress(pace, dest.done);
}

// With -progress, or where stops are taken, the copy goes in steps short
// enough to show it often and to stop soon.
constexpr std::int64_t kStep = 16 * BlockSize;

// Counts `moved` bytes of the range as copied.
void CountCopied(const Plan& plan, Destination& dest, std::int64_t moved) {
  dest.done += moved;
  dest.made += moved;
  if (dest.end >= 0) {
    dest.end = std::max(dest.end, plan.dest_first + dest.done);
  }
}

// CopyData around the cache of the disk: the progress counts what the disk
// took or gave, as it does.
bool CopyDirect(const Plan& plan, Destination& dest, ProgressPace& pace,
                Verifier* verifier, std::int64_t length) {
  std::int64_t done = dest.done;
  std::int64_t dest_at = plan.dest_first + done;
  std::int64_t source_at = plan.source_first + done;
  BlockSeen seen;
  std::int64_t seen_at = dest_at;
  if (verifier && verifier->digests_transfer()) {
    seen = [&](const unsigned char* data, int count) {
      verifier->Digest(seen_at, data, count);
      seen_at += count;
    };
  }
  auto taken = [&](std::int64_t bytes) { ShowProgress(pace, done + bytes); };
  DirectOutcome outcome;
  if (dest.way == TransferWay::kDirectWrites) {
    FileStream from(run.sourceFile);
    outcome = WriteToDevice(from, *dest.direct, dest_at, length, taken, seen);
  } else {
    FileStream to(run.destFile);
    outcome = ReadFromDevice(*dest.direct, source_at, length, to, taken, seen);
  }
  std::int64_t moved = outcome.result.moved;
  CountCopied(plan, dest, moved);
  if (outcome.result.fault == TransferFault::kRead) {
    FailCopy(dest, "Cannot read ", RunFile::kSource, outcome.reason);
  } else if (outcome.result.fault == TransferFault::kWrite) {
    FailCopy(dest, "Cannot write ", RunFile::kDest, outcome.reason);
  }
  // Both files stand behind the bytes copied, as after TransferBytes.
  PositionFile(run.sourceFile, source_at + moved);
  PositionFile(run.destFile, dest_at + moved);
  return moved == length;
}

// Copies `length` bytes of data from where the source stands, through
// `verifier` when it digests them. Returns false when the source ended
// before them.
bool CopyData(const Plan& plan, Destination& dest, ProgressPace& pace,
              Verifier* verifier, std::int64_t length) {
  SettleOwedZeros(plan, dest);
  if (dest.direct) return CopyDirect(plan, dest, pace, verifier, length);
  while (length > 0) {
    std::int64_t step =
        run.progress || stops_caught ? std::min(length, kStep) : length;
    TransferResult result =
        verifier && verifier->digests_transfer()
            ? verifier->Transfer(run.sourceFile, run.destFile, step,
                                 plan.dest_first + dest.done)
            : TransferBytes(run.sourceFile, run.destFile, step, TransferBuffer,
                            BlockSize);
    CountCopied(plan, dest, result.moved);
    length -= result.moved;
    if (result.fault == TransferFault::kRead) {
      FailCopy(dest, "Cannot read ", RunFile::kSource, LastFailureReason());
    } else if (result.fault == TransferFault::kWrite) {
      FailCopy(dest, "Cannot write ", RunFile::kDest, LastFailureReason());
    }
    ShowProgress(pace, dest.done);
    if (result.moved < step) return false;
    EndIfStopped(plan, dest);
  }
  return true;
}

// Copies the range. Of a file whose holes the system tells, only the data
// is read, and the holes become zeros in the destination. The layout is
// asked afresh for every stretch, never kept: a hole filled meanwhile is
// read as it is when the copy gets there, a stretch punched meanwhile reads
// as zeros, and a file cut short is read up to where it ends.
// With -verify, `verifier` is told what is written; otherwise null. One
// that digests the bytes sees every byte of data go through it and is told
// every hole. Returns the bytes of the range left uncopied, where a source
// of unknown size ended before them.
std::int64_t Transfer(const Plan& plan, Destination& dest,
                      std::optional<RescueState>& rescue, Verifier* verifier) {
  // The rescue reads the source in an order of its own; a source that
  // gives its bytes only in order is copied as it comes.
  if (plan.kind == JobKind::kRescue) {
    if (!rescue) {
      rescue = NewRescue(SourceSize(),
                         RescueDomain(plan.source_first, plan.length));
    }
    SourceMedium medium(run.sourceFile, plan.sector_size);
    RescueTransfer(*rescue, plan, medium,
                   verifier ? verifier->rescue_log() : nullptr);
    // A length past the end of a source of unknown size is found
    // shortened where the reads found the end.
    if (plan.length_given && rescue->map().size() < rescue->domain().end) {
      PrintLine(kShortened);
    }
    return plan.length;
  }
  ChooseWay(dest);
  std::int64_t total = plan.length;
  ProgressPace pace(total == kUpToTheEnd ? -1 : total, false,
                    SteadyMilliseconds);
  CatchStopsOfCopy();
  bool ended = false;
  // Where the size is unknown, so are the holes: the reads give the bytes.
  if (plan.source_end_unknown) {
    ended = !CopyData(plan, dest, pace, verifier, total);
  }
  while (!ended && dest.done < total) {
    EndIfStopped(plan, dest);
    std::int64_t at = plan.source_first + dest.done;
    DataStretch data = FindData(run.sourceFile, at, plan.source_first + total);
    if (data.failed) {
      FailCopy(dest, "Cannot read ", RunFile::kSource, LastFailureReason());
    }
    if (data.start > at) {
      AllowHolesIn(dest);
      CopyHole(plan, dest, pace, verifier, data.start - at);
    }
    if (data.end > data.start) {
      PositionFile(run.sourceFile, data.start);
      ended = !CopyData(plan, dest, pace, verifier, data.end - data.start);
    }
  }
  if (ended) {
    if (!plan.source_end_unknown) {
      // A source that ends before the settled length, cut short
      // meanwhile or holding less than its size says, has not been
      // copied: a failed read.
      FailCopy(dest, "Cannot read ", RunFile::kSource, kEndedEarly);
    }
    if (plan.length_given) PrintLine(kShortened);
  }
  SettleOwedZeros(plan, dest);
  SummarizeTransfer(pace, dest.done);
  return total - dest.done;
}

// A write that the system took may still fail on its way to the medium: a
// disk reports it when synced, a network file system when the file is
// closed. A device is synced, so that the run ends only once its bytes are
// on it; a file is left to the system's write-back, as cp leaves it, since
// waiting for the disk would cost a copy most of its speed.
void CloseDestination() {
  bool written = !IsDevice(run.destFile) || SyncFile(run.destFile);
  std::string reason = written ? "" : LastFailureReason();
  bool closed = CloseFile(run.destFile);
  if (!closed && written) reason = LastFailureReason();
  run.destFile = NoFile;
  if (!written || !closed) {
    throw FailureWithName("Cannot write ", RunFile::kDest, reason);
  }
}

// What the destination is, as the plan tells it.
DestKind KindOf(FileHandle file) {
  if (!CanPosition(file)) return DestKind::kStream;
  return IsDevice(file) ? DestKind::kDevice : DestKind::kFile;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Settles the plan from the record and the open files, or hands back why
// none can be made; nothing is written before.
Plan SettlePlan(const SourceRange& range, const MapFacts& map, bool created) {
  PlanFacts facts;
  facts.source_offset = run.sourceOffset;
  facts.dest_offset = run.destOffset;
  facts.append = run.appendAtEnd;
  facts.rescue = run.rescue;
  facts.verify = run.verify;
  facts.length_given = run.copyLength != 0;
  facts.range = range;
  facts.source_positions = CanPosition(run.sourceFile);
  facts.sector_size = run.sectorSize > 0 ? run.sectorSize
                      : run.rescue       ? SectorSizeOf(run.sourceFile)
                                         : 0;
  facts.dest_kind = KindOf(run.destFile);
  facts.dest_size = FileSizeOf(run.destFile);
  facts.dest_created = created;
  facts.map = map;
  PlanResult result = MakePlan(facts);
  switch (result.refusal) {
    case PlanRefusal::kNone:
      break;
    case PlanRefusal::kNoEndToAppend:
    case PlanRefusal::kTooSmall:
      throw FailureWithName("Cannot write ", RunFile::kDest, result.reason);
    case PlanRefusal::kMapNotHeld:
      throw FailureWithName(
          "Map " + Quoted(run.mapName) + " is of another destination than ",
          RunFile::kDest, result.reason);
  }
  return result.plan;
}

void OpenAndTransfer() {
  OpenSource();
  SourceRange range = SettleSourceRange();
  std::optional<RescueState> rescue;
  MapFacts map;
  if (!run.mapName.empty()) {
    LoadedMap loaded = LoadRescueMap(
        SourceSize(), RescueDomain(run.sourceOffset, range.length));
    rescue = std::move(loaded.state);
    map = loaded.facts;
  }
  bool created = OpenDestination();
  CheckPageName();
  std::optional<Verifier> verifier;
  if (run.verify) verifier.emplace();
  const Plan plan = SettlePlan(range, map, created);
  if (rescue) PlaceMap(*rescue, plan);
  Destination dest;
  PlaceDestination(plan, dest);
  if (verifier) verifier->Begin(plan);
  std::int64_t remaining =
      Transfer(plan, dest, rescue, verifier ? &*verifier : nullptr);
  if (rescue) WarnUnreadable(*rescue);
  // A rescue that was stopped reports that; nothing is read back. One that
  // a stop reached only after its last read is read back, and the stop
  // reported there.
  if (verifier && rescue && rescue->end != RescueEnd::kStopped) {
    verifier->Check(remaining, [&](const std::vector<ByteRange>& lost) {
      ForgetRescued(*rescue, plan, lost);
    });
  } else if (verifier && !rescue) {
    verifier->Check(remaining);
  }
  CloseDestination();
  if (rescue) ReportUnreadable(*rescue);
}

// The job's steps; a failure that a step hands back is told here.
int JobSteps() {
  try {
    OpenAndTransfer();
  } catch (const RunFailure& failure) {
    ReportFailure(failure);
    // The pause after a failure stands inside the guard, where a console
    // that fails during it is told as Input/Output !, as every failure
    // inside the guard is.
    if (run.debugPause) EndRun(1);
    return 1;
  }
  CloseRunFiles();
  return 0;
}

}  // namespace

int RunCopyJob() { return OutputFailureGuard(JobSteps); }

void CopyJob() { EndRun(RunCopyJob()); }

}  // namespace ferrix
