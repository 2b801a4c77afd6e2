#include "rescue/rescue_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "plan/copy_range.h"
#include "platform/platform.h"
#include "progress/progress.h"
#include "readback/digest_log.h"
#include "rescue/block_map.h"
#include "rescue/map_heading.h"
#include "rescue/map_text.h"
#include "rescue/rescue_engine.h"
#include "rescue/rescue_limits.h"
#include "run/console.h"
#include "run/end_run.h"
#include "run/run_state.h"
#include "text/printable.h"

namespace ferrix {
namespace {

// The map is written at least this often while the rescue goes on.
constexpr std::chrono::seconds kMapInterval{30};

// A map of a damaged disk holds a few MB at most; a larger file is no map.
constexpr std::int64_t kMapLimit = 64 << 20;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The interval between map saves. A test build takes another one from
// FERRIX_MAP_INTERVAL_MS, so that its tests see periodic saves at once.
RescueState::Clock::duration MapInterval() {
#ifdef FERRIX_TEST_HOOKS
  if (const char* ms = std::getenv("FERRIX_MAP_INTERVAL_MS")) {
    return std::chrono::milliseconds(std::atoll(ms));
  }
#endif
  return kMapInterval;
}

MapHeading Heading() {
  MapHeading heading;
  heading.source = run.sourceTyped;
  heading.destination = run.destTyped;
  heading.dest_byte = run.destOffset;
  heading.source_byte = run.sourceOffset;
  heading.dest_file = FileIdentity(run.destTyped);
  if (!heading.dest_file.empty()) heading.machine = MachineName();
  return heading;
}

// Writes the map when -map names one. First the destination is synced, so
// that the map never marks done a byte that is not on the medium yet; a
// destination that fails it ends the run, and the map file then stays as
// it was last written, before the bytes that were not synced.
void SaveMap(RescueState& state) {
  if (run.mapName.empty()) return;
  if (run.destFile != NoFile && !SyncFile(run.destFile)) {
    FailRunWithName("Cannot write ", RunFile::kDest, LastFailureReason());
  }
  bool written = ReplaceFileContents(
      run.mapName, FormatMap(state.map(), FormatHeading(Heading())));
  state.Saved(RescueState::Clock::now(), written);
  if (!written) state.save_failure = LastFailureReason();
}

class DestinationSink : public RescueSink {
 public:
  DestinationSink(RescueState& state, bool in_order, ProgressPace& pace,
                  DigestLog* written, const RescueLimits& limits)
      : state_(state),
        in_order_(in_order),
        pace_(pace),
        written_(written),
        limits_(limits),
        // The run has written nothing into the destination beyond this
        // size, so all it holds there was there before the run.
        old_size_(FileSizeOf(run.destFile)) {}

  void Copied(std::int64_t at, const unsigned char* data, int count) override {
    limits_.GoodRead(std::chrono::steady_clock::now());
    WriteAt(DestAt(at), data, count);
    if (written_) written_->Add(DestAt(at), data, count);
  }

  // An unreadable byte keeps the destination's old byte where it has one.
  // A destination that takes bytes only in order gets a zero byte for
  // each, so that no byte goes missing. One whose size is not known, a
  // drive that does not tell it, is taken to hold old bytes all along:
  // where it ends, no byte could be written anyway.
  void Unreadable(std::int64_t at, std::int64_t count) override {
    static const unsigned char zeros[BlockSize] = {};
    std::int64_t first = DestAt(at);
    std::int64_t end = first + count;
    if (!in_order_) {
      if (old_size_ < 0) return;
      first = std::max(first, old_size_);
    }
    while (first < end) {
      std::int64_t step = std::min<std::int64_t>(end - first, BlockSize);
      WriteAt(first, zeros, step);
      first += step;
    }
  }

  // A limit of -maxbad or -timeout stops the rescue as a stop request does.
  bool StopRequested() override {
    return ferrix::StopRequested() ||
           limits_.Reached(state_.UnreadableBytes(),
                           std::chrono::steady_clock::now());
  }

  void Progress(const BlockMap&, RescuePhase phase) override {
    static constexpr const char* kPhaseNames[] = {"copying", "trimming",
                                                  "scraping", "retrying"};
    if (phase != phase_) {
      phase_ = phase;
      pace_.SetPhase(kPhaseNames[static_cast<int>(phase)]);
    }
    ShowProgress(pace_, state_.SettledBytes(), state_.UnreadableBytes());
    // A failure to write the map shows when it is written at the end.
    if (state_.SaveDue(RescueState::Clock::now())) SaveMap(state_);
  }

 private:
  static std::int64_t DestAt(std::int64_t at) {
    return run.destOffset + (at - run.sourceOffset);
  }

  // Writes `count` bytes at the destination's position `at`; a destination
  // that takes bytes only in order gets them where it stands.
  void WriteAt(std::int64_t at, const void* data, std::int64_t count) {
    if (!in_order_) PositionFile(run.destFile, at);
    if (WriteBlock(run.destFile, data, static_cast<int>(count)) != count) {
      std::string reason = LastFailureReason();
      // The map does not hold these bytes yet; it keeps what went before.
      SaveMap(state_);
      FailRunWithName("Cannot write ", RunFile::kDest, reason);
    }
  }

  RescueState& state_;
  bool in_order_;
  ProgressPace& pace_;
  DigestLog* written_;
  RescueLimits limits_;
  std::int64_t old_size_;
  RescuePhase phase_ = RescuePhase::kCopying;
};

// The domain of this run: the settled range of the source.
ByteRange Domain() {
  std::int64_t length = std::max<std::int64_t>(run.copyLength, 0);
  // Up to the end of a source of unknown size is up to the largest
  // position, whatever the offset.
  std::int64_t end = length > kUpToTheEnd - run.sourceOffset
                         ? kUpToTheEnd
                         : run.sourceOffset + length;
  return {run.sourceOffset, end};
}

// Reads the map file into *text, bounded. A name that is not a regular
// file or missing, or that is the source or the destination, is refused
// before anything is opened for writing, and nothing waits on it.
void ReadMapFile(std::string* text) {
  EntryKind kind;
  FileHandle file = OpenRegularFile(run.mapName, &kind);
  if (kind == EntryKind::kMissing) return;
  if (file == NoFile) {
    FailRunWithName("Cannot open ", RunFile::kMap,
                    "a map must be a regular file, or missing");
  }
  if (SameFile(file, run.sourceFile)) {
    CloseFile(file);
    FailRunWithName("Cannot open ", RunFile::kMap, "it is the source");
  }
  // The map is replaced by a new file as the rescue goes, which would take
  // the rescued bytes away with the old one.
  if (NamesFile(run.destTyped, file)) {
    CloseFile(file);
    FailRunWithName("Cannot open/create ", RunFile::kDest);
  }
  char buffer[16384];
  int done;
  while ((done = ReadBlock(file, buffer, sizeof buffer)) > 0 &&
         static_cast<std::int64_t>(text->size()) <= kMapLimit) {
    text->append(buffer, static_cast<std::size_t>(done));
  }
  std::string reason = done < 0 ? LastFailureReason() : "";
  CloseFile(file);
  if (done < 0) FailRunWithName("Cannot open ", RunFile::kMap, reason);
  if (static_cast<std::int64_t>(text->size()) > kMapLimit) {
    FailRun(Quoted(run.mapName) + " is not a rescue map !");
  }
}

// A map that holds what a run did is gone on with only into the same
// destination at the same place. -deof takes that place from the map.
void CheckResume(std::string_view text, const BlockMap& map) {
  if (map.Bytes(ByteState::kUntried) == map.size()) return;
  std::optional<MapHeading> heading = ParseHeading(text);
  if (!heading) return;
  bool here = !heading->dest_file.empty() && heading->machine == MachineName();
  bool same = here ? FileIdentity(run.destTyped) == heading->dest_file
                   : heading->destination == run.destTyped;
  if (!same) {
    FailRun("Map " + Quoted(run.mapName) + " is of another destination than " +
            Quoted(run.destName) + " !");
  }
  // Where this run's first byte lands by the map, if anywhere.
  std::int64_t from_first = run.sourceOffset - heading->source_byte;
  bool placed = from_first <= std::numeric_limits<std::int64_t>::max() -
                                  heading->dest_byte &&
                heading->dest_byte + from_first >= 0;
  std::int64_t at = placed ? heading->dest_byte + from_first : 0;
  if (placed && run.appendAtEnd) {
    run.appendAtEnd = false;
    run.destOffset = at;
  }
  if (!placed || at != run.destOffset) {
    FailRun("Map " + Quoted(run.mapName) + " puts source byte " +
            std::to_string(heading->source_byte) + " at byte " +
            std::to_string(heading->dest_byte) + " of " + Quoted(run.destName) +
            " !");
  }
}

}  // namespace

RescueState LoadRescueMap(std::int64_t source_size) {
  std::string text;
  ReadMapFile(&text);
  BlockMap map(source_size);
  switch (ParseMap(text, source_size, &map)) {
    case MapRead::kRead:
    case MapRead::kEmpty:
      break;
    case MapRead::kMalformed:
      FailRun(Quoted(run.mapName) + " is not a rescue map !");
    case MapRead::kWrongSize:
      FailRun("Map " + Quoted(run.mapName) + " does not fit the size of " +
              Quoted(run.sourceName) + " !");
  }
  CheckResume(text, map);
  RescueState state(std::move(map), Domain(), MapInterval(),
                    RescueState::Clock::now());
  // Written back at once, before the destination is touched, so that a map
  // that cannot be written is found first. It marks nothing new done.
  SaveMap(state);
  if (!state.saved()) {
    FailRunWithName("Cannot write ", RunFile::kMap, state.save_failure);
  }
  return state;
}

RescueState NewRescue(std::int64_t source_size) {
  return RescueState(BlockMap(source_size), Domain(), MapInterval(),
                     RescueState::Clock::now());
}

void RescueTransfer(RescueState& state, Medium& medium, DigestLog* written) {
  RescuePlan plan;
  plan.domain = state.domain();
  plan.retries = run.retries;
  plan.in_order = !CanPosition(run.destFile);
  plan.no_scrape = run.noScrape;
  plan.reverse = run.reverse;
  // A destination that takes bytes only in order needs every one of them,
  // also those that a map holds as done.
  if (plan.in_order) state.ForgetDomain();
  // Of a source whose size is unknown, the total is unknown as well.
  const ByteRange& domain = state.domain();
  bool end_unknown = state.map().end_unknown() && domain.end == kUpToTheEnd;
  ProgressPace pace(end_unknown ? -1 : domain.end - domain.first, true,
                    SteadyMilliseconds);
  pace.SetDoneBefore(state.settled_before());
  DestinationSink sink(
      state, plan.in_order, pace, written,
      RescueLimits(run.maxBad, std::chrono::seconds(run.timeoutSeconds),
                   std::chrono::steady_clock::now()));
  std::string at_once;
  if (!run.mapName.empty()) {
    at_once = "*** ERROR: Stopped at once; " +
              Quoted(Printable(run.mapName, ConsoleHighBytes())) +
              " holds the rescue as last saved !\r\n";
  }
  CatchStopRequests(at_once);
  state.end = Rescue(medium, sink, state.map(), plan);
  SummarizeTransfer(pace, state.SettledBytes(), state.UnreadableBytes());
  SaveMap(state);
}

void ForgetRescued(RescueState& state,
                   const std::vector<ByteRange>& dest_bytes) {
  for (const ByteRange& lost : dest_bytes) {
    state.ForgetDone({lost.first - run.destOffset + run.sourceOffset,
                      lost.end - run.destOffset + run.sourceOffset});
  }
  // A map that still holds the lost bytes as done would have a later run
  // pass over them.
  SaveMap(state);
  if (!state.saved()) {
    FailRunWithName("Cannot write ", RunFile::kMap, state.save_failure);
  }
}

void FailInterrupted(const RescueState& state) {
  std::optional<RescueState::PendingBytes> pending = state.Pending();
  if (!pending) return;
  // What the user does next: the map holds the rescue, or nothing does.
  std::string next =
      run.mapName.empty()
          ? "no map keeps what was tried; with -map FILE the same command "
            "keeps one, and goes on from it when run again"
          : "the map " + Quoted(run.mapName) +
                " is saved; the same command goes on from it";
  if (pending->to_unknown_end) {
    FailRun("Interrupted; bytes from " + std::to_string(pending->span.first) +
                " to the end of " + Quoted(run.sourceName) + " not yet tried !",
            next);
  }
  FailRun("Interrupted; " + std::to_string(pending->bytes) + " bytes between " +
              std::to_string(pending->span.first) + " and " +
              std::to_string(pending->span.end - 1) + " of " +
              Quoted(run.sourceName) + " not yet tried !",
          next);
}

void WarnUnreadable(const RescueState& state) {
  if (!state.end) return;
  const ByteRange& domain = state.domain();
  for (const ByteRange& range :
       state.map().Ranges(ByteState::kBad, domain.first, domain.end)) {
    PrintLine("*** Warning: Cannot read bytes " + std::to_string(range.first) +
              " to " + std::to_string(range.end - 1) + " of " +
              Quoted(Printable(run.sourceName, ConsoleHighBytes())) + " !");
  }
}

void ReportUnreadable(const RescueState& state) {
  if (!state.end) return;
  const ByteRange& domain = state.domain();
  std::int64_t bad =
      state.map().BytesWithin(ByteState::kBad, domain.first, domain.end);
  if (!state.saved()) {
    FailRunWithName("Cannot write ", RunFile::kMap, state.save_failure);
  }
  // A stop during the retries finds every byte tried: the run then ends as
  // a finished rescue does.
  if (*state.end == RescueEnd::kStopped) FailInterrupted(state);
  std::optional<RescueState::PendingBytes> pending = state.Pending();
  if (*state.end == RescueEnd::kUnscraped && pending) {
    FailRun("Not scraped; bytes " + std::to_string(pending->span.first) +
            " to " + std::to_string(pending->span.end - 1) + " of " +
            Quoted(run.sourceName) + " left for a later run !");
  }
  if (*state.end == RescueEnd::kSourceEnded) {
    FailRunWithName("Cannot read ", RunFile::kSource, kEndedEarly);
  }
  if (bad > 0) {
    FailRun(std::to_string(bad) + " bytes of " + Quoted(run.sourceName) +
            " could not be read !");
  }
}

}  // namespace ferrix
