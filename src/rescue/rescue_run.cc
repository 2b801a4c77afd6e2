#include "rescue/rescue_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "mapview/map_cells.h"
#include "plan/copy_range.h"
#include "platform/platform.h"
#include "progress/progress.h"
#include "readback/digest_log.h"
#include "rescue/block_map.h"
#include "rescue/map_heading.h"
#include "rescue/map_text.h"
#include "rescue/map_view_file.h"
#include "rescue/rescue_engine.h"
#include "rescue/rescue_limits.h"
#include "run/console.h"
#include "run/end_run.h"
#include "run/run_state.h"
#include "run/test_knobs.h"
#include "text/printable.h"

namespace ferrix {
namespace {

// The map is written at least this often while the rescue goes on.
constexpr std::chrono::seconds kMapInterval{30};

// A map of a damaged disk holds a few MB at most; a larger file is no map.
constexpr std::int64_t kMapLimit = 64 << 20;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The interval between map saves; the tests' program takes theirs.
RescueState::Clock::duration MapInterval() {
  std::optional<std::chrono::milliseconds> knob = MapIntervalKnob();
  if (knob) return *knob;
  return kMapInterval;
}

// The map's heading, which tells where the domain's bytes land; none while
// that is not known, so that no map names a place its bytes are not at.
std::string Heading(const RescueState& state) {
  if (!state.placed_at) return {};
  MapHeading heading;
  heading.source = run.sourceTyped;
  heading.destination = run.destTyped;
  heading.dest_byte = *state.placed_at;
  heading.source_byte = state.domain().first;
  heading.dest_file = FileIdentity(run.destTyped);
  if (!heading.dest_file.empty()) heading.machine = MachineName();
  return FormatHeading(heading);
}

// What a save of the map does with the page of -mapview: leaves it alone,
// before its name is checked, or writes it for a rescue that runs or ended.
enum class Page { kNone, kRunning, kEnded };

// Writes the map when -map names one, and the page as `page` says. First
// the destination is synced, so that the map never marks done a byte that
// is not on the medium yet; a destination that fails it is a failure of the
// run, and the map file stays as it was last written, before the bytes that
// were not synced.
void SaveMap(RescueState& state, Page page) {
  if (run.mapName.empty() && run.mapViewName.empty()) return;
  bool written = true;
  if (!run.mapName.empty()) {
    if (run.destFile != NoFile && !SyncFile(run.destFile)) {
      throw FailureWithName("Cannot write ", RunFile::kDest,
                            LastFailureReason());
    }
    written = ReplaceFileContents(run.mapName,
                                  FormatMap(state.map(), Heading(state)));
    if (!written) state.save_failure = LastFailureReason();
  }
  state.Saved(RescueState::Clock::now(), written);
  if (page != Page::kNone) WritePage(state, page == Page::kRunning);
}

// The progress line's bar: the map in a few slices of the range drawn.
constexpr int kProgressSlices = 10;

std::string ProgressBar(const RescueState& state) {
  return SliceText(state.map(), PageRange(state), kProgressSlices);
}

class DestinationSink : public RescueSink {
 public:
  DestinationSink(RescueState& state, const Plan& plan, bool in_order,
                  ProgressPace& pace, DigestLog* written,
                  const RescueLimits& limits)
      : state_(state),
        plan_(plan),
        in_order_(in_order),
        pace_(pace),
        written_(written),
        limits_(limits),
        // The run has written nothing into the destination beyond this
        // size, so all it holds there was there before the run.
        old_size_(FileSizeOf(run.destFile)),
        slices_([&state] { return ProgressBar(state); }) {}

  void Copied(std::int64_t at, const unsigned char* data, int count) override {
    limits_.GoodRead(std::chrono::steady_clock::now());
    WriteAt(plan_.DestAt(at), data, count);
    if (written_) written_->Add(plan_.DestAt(at), data, count);
  }

  // An unreadable byte keeps the destination's old byte where it has one.
  // A destination that takes bytes only in order gets a zero byte for
  // each, so that no byte goes missing. One whose size is not known, a
  // drive that does not tell it, is taken to hold old bytes all along:
  // where it ends, no byte could be written anyway.
  void Unreadable(std::int64_t at, std::int64_t count) override {
    std::int64_t first = plan_.DestAt(at);
    std::int64_t end = first + count;
    if (!in_order_) {
      if (old_size_ < 0) return;
      first = std::max(first, old_size_);
    }
    while (first < end) {
      std::int64_t step = std::min<std::int64_t>(end - first, BlockSize);
      WriteAt(first, kZeros, step);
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
    ShowProgress(pace_, state_.SettledBytes(), state_.UnreadableBytes(),
                 slices_);
    // A failure to write the map shows when it is written at the end.
    if (state_.SaveDue(RescueState::Clock::now())) {
      SaveMap(state_, Page::kRunning);
    }
  }

 private:
  // Writes `count` bytes at the destination's position `at`, where a
  // refused position fails the write; a destination that takes bytes only
  // in order gets them where it stands.
  void WriteAt(std::int64_t at, const void* data, std::int64_t count) {
    int size = static_cast<int>(count);
    int wrote = in_order_ ? WriteBlock(run.destFile, data, size)
                          : WriteBlockAt(run.destFile, data, size, at);
    if (wrote != count) {
      std::string reason = LastFailureReason();
      // The map does not hold these bytes yet; it keeps what went before.
      SaveMap(state_, Page::kEnded);
      throw FailureWithName("Cannot write ", RunFile::kDest, reason);
    }
  }

  RescueState& state_;
  const Plan& plan_;
  bool in_order_;
  ProgressPace& pace_;
  DigestLog* written_;
  RescueLimits limits_;
  std::int64_t old_size_;
  ProgressSlices slices_;
  RescuePhase phase_ = RescuePhase::kCopying;
};

[[noreturn]] void FailPlacement(const MapHeading& heading) {
  throw Failure("Map " + Quoted(run.mapName) + " puts source byte " +
                std::to_string(heading.source_byte) + " at byte " +
                std::to_string(heading.dest_byte) + " of " +
                Quoted(run.destName) + " !");
}

// What the map says of the destination. A map that holds what a run did is
// gone on with only into the same destination at the same place; a heading
// that names this destination gives -deof its place, also when the map
// holds nothing done yet, since bytes may have gone there before its first
// save.
MapFacts CheckResume(std::string_view text, const BlockMap& map) {
  MapFacts facts;
  facts.given = true;
  if (std::optional<ByteRange> done =
          map.Last(ByteState::kDone, 0, kUpToTheEnd)) {
    facts.done_end = done->end;
  }
  bool worked = map.Bytes(ByteState::kUntried) != map.size();
  std::optional<MapHeading> heading = ParseHeading(text);
  if (!heading) return facts;
  bool here = !heading->dest_file.empty() && heading->machine == MachineName();
  bool same =
      here ? SameFileIdentity(heading->dest_file, FileIdentity(run.destTyped))
           : heading->destination == run.destTyped;
  if (!same) {
    if (!worked) return facts;
    throw Failure("Map " + Quoted(run.mapName) +
                  " is of another destination than " + Quoted(run.destName) +
                  " !");
  }
  // Where this run's first byte lands by the map, if anywhere.
  std::int64_t from_first = run.sourceOffset - heading->source_byte;
  bool placed = from_first <= std::numeric_limits<std::int64_t>::max() -
                                  heading->dest_byte &&
                heading->dest_byte + from_first >= 0;
  std::int64_t at = placed ? heading->dest_byte + from_first : 0;
  if (placed && (run.appendAtEnd || at == run.destOffset)) {
    facts.dest_first = at;
  } else if (worked) {
    FailPlacement(*heading);
  }
  return facts;
}

}  // namespace

bool ReadMapFile(std::string* text, std::int64_t* saved_at) {
  EntryKind kind;
  FileHandle file = OpenRegularFile(run.mapName, &kind);
  if (kind == EntryKind::kMissing) return false;
  if (file == NoFile) {
    throw FailureWithName("Cannot open ", RunFile::kMap,
                          "a map must be a regular file, or missing");
  }
  if (SameFile(file, run.sourceFile)) {
    CloseFile(file);
    throw FailureWithName("Cannot open ", RunFile::kMap, "it is the source");
  }
  // The map is replaced by a new file as the rescue goes, which would take
  // the rescued bytes away with the old one.
  if (NamesFile(run.destTyped, file)) {
    CloseFile(file);
    throw FailureWithName("Cannot open/create ", RunFile::kDest);
  }
  char buffer[16384];
  int done;
  while ((done = ReadBlock(file, buffer, sizeof buffer)) > 0 &&
         static_cast<std::int64_t>(text->size()) <= kMapLimit) {
    text->append(buffer, static_cast<std::size_t>(done));
  }
  std::string reason = done < 0 ? LastFailureReason() : "";
  if (saved_at) *saved_at = ModifiedSeconds(file);
  CloseFile(file);
  if (done < 0) throw FailureWithName("Cannot open ", RunFile::kMap, reason);
  if (static_cast<std::int64_t>(text->size()) > kMapLimit) {
    throw Failure(Quoted(run.mapName) + " is not a rescue map !");
  }
  return true;
}

ByteRange RescueDomain(std::int64_t first, std::int64_t length) {
  length = std::max<std::int64_t>(length, 0);
  // Up to the end of a source of unknown size is up to the largest
  // position, whatever the offset.
  return {first, length > kUpToTheEnd - first ? kUpToTheEnd : first + length};
}

LoadedMap LoadRescueMap(std::int64_t source_size, const ByteRange& domain) {
  std::string text;
  ReadMapFile(&text, nullptr);
  BlockMap map(source_size);
  switch (ParseMap(text, source_size, &map)) {
    case MapRead::kRead:
    case MapRead::kEmpty:
      break;
    case MapRead::kMalformed:
      throw Failure(Quoted(run.mapName) + " is not a rescue map !");
    case MapRead::kWrongSize:
      throw Failure("Map " + Quoted(run.mapName) +
                    " does not fit the size of " + Quoted(run.sourceName) +
                    " !");
  }
  MapFacts facts = CheckResume(text, map);
  LoadedMap loaded{RescueState(std::move(map), domain, MapInterval(),
                               RescueState::Clock::now()),
                   facts};
  RescueState& state = loaded.state;
  // -deof without a place from the map learns it once the destination is
  // open.
  if (facts.dest_first) {
    state.placed_at = facts.dest_first;
  } else if (!run.appendAtEnd) {
    state.placed_at = run.destOffset;
  }
  // Written back at once, before the destination is touched, so that a map
  // that cannot be written is found first. It marks nothing new done.
  SaveMap(state, Page::kNone);
  if (!state.saved()) {
    throw FailureWithName("Cannot write ", RunFile::kMap, state.save_failure);
  }
  return loaded;
}

RescueState NewRescue(std::int64_t source_size, const ByteRange& domain) {
  return RescueState(BlockMap(source_size), domain, MapInterval(),
                     RescueState::Clock::now());
}

void PlaceMap(RescueState& state, const Plan& plan) {
  if (state.placed_at) return;
  state.placed_at = plan.dest_first;
  SaveMap(state, Page::kNone);
  if (!state.saved()) {
    throw FailureWithName("Cannot write ", RunFile::kMap, state.save_failure);
  }
}

void RescueTransfer(RescueState& state, const Plan& plan, Medium& medium,
                    DigestLog* written) {
  RescuePlan order;
  order.domain = state.domain();
  order.retries = run.retries;
  order.in_order = plan.dest_kind == DestKind::kStream;
  order.no_scrape = run.noScrape;
  order.reverse = run.reverse;
  // A destination that takes bytes only in order needs every one of them,
  // also those that a map holds as done.
  if (order.in_order) state.ForgetDomain();
  // Of a source whose size is unknown, the total is unknown as well.
  const ByteRange& domain = state.domain();
  bool end_unknown = state.map().end_unknown() && domain.end == kUpToTheEnd;
  ProgressPace pace(end_unknown ? -1 : domain.end - domain.first, true,
                    SteadyMilliseconds);
  pace.SetDoneBefore(state.settled_before());
  DestinationSink sink(
      state, plan, order.in_order, pace, written,
      RescueLimits(run.maxBad, std::chrono::seconds(run.timeoutSeconds),
                   std::chrono::steady_clock::now()));
  CatchStopRequests(StopAtOnce);
  WritePage(state, true);
  state.end = Rescue(medium, sink, state.map(), order);
  SummarizeTransfer(pace, state.SettledBytes(), state.UnreadableBytes(),
                    [&state] { return ProgressBar(state); });
  SaveMap(state, Page::kEnded);
}

void ForgetRescued(RescueState& state, const Plan& plan,
                   const std::vector<ByteRange>& dest_bytes) {
  for (const ByteRange& lost : dest_bytes) {
    state.ForgetDone({plan.SourceAt(lost.first), plan.SourceAt(lost.end)});
  }
  // A map that still holds the lost bytes as done would have a later run
  // pass over them.
  SaveMap(state, Page::kEnded);
  if (!state.saved()) {
    throw FailureWithName("Cannot write ", RunFile::kMap, state.save_failure);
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
    throw Failure("Interrupted; bytes from " +
                      std::to_string(pending->span.first) + " to the end of " +
                      Quoted(run.sourceName) + " not yet tried !",
                  next);
  }
  throw Failure("Interrupted; " + std::to_string(pending->bytes) +
                    " bytes between " + std::to_string(pending->span.first) +
                    " and " + std::to_string(pending->span.end - 1) + " of " +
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
    throw FailureWithName("Cannot write ", RunFile::kMap, state.save_failure);
  }
  // A stop during the retries finds every byte tried: the run then ends as
  // a finished rescue does.
  if (*state.end == RescueEnd::kStopped) FailInterrupted(state);
  std::optional<RescueState::PendingBytes> pending = state.Pending();
  if (*state.end == RescueEnd::kUnscraped && pending) {
    throw Failure("Not scraped; bytes " + std::to_string(pending->span.first) +
                  " to " + std::to_string(pending->span.end - 1) + " of " +
                  Quoted(run.sourceName) + " left for a later run !");
  }
  if (*state.end == RescueEnd::kSourceEnded) {
    throw FailureWithName("Cannot read ", RunFile::kSource, kEndedEarly);
  }
  if (bad > 0) {
    throw Failure(std::to_string(bad) + " bytes of " + Quoted(run.sourceName) +
                  " could not be read !");
  }
  // The page is a view of the rescue: its failure is told only where the
  // rescue itself has nothing worse to tell.
  if (!state.page_failure.empty()) {
    throw FailureWithName("Cannot write ", RunFile::kPage, state.page_failure);
  }
}

}  // namespace ferrix
