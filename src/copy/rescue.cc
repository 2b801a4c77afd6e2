#include "copy/rescue.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "copy/digest_log.h"
#include "copy/progress.h"
#include "platform/platform.h"
#include "rescue/block_map.h"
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

BlockMap rescue_map;
bool map_loaded = false;
// How the rescue ended; nothing before one ran.
std::optional<RescueEnd> rescue_end;
ByteRange domain;
// The map's done and bad bytes outside the domain, which the run leaves.
std::int64_t done_outside = 0;
std::int64_t bad_outside = 0;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Writes the map when -map names one. Returns false when that fails.
bool SaveMap() {
  if (run.mapName.empty()) return true;
  // Positions are the source's; the destination's line tells where they
  // land, for whoever resumes the rescue.
  std::string heading = "Rescue map of ferrix\nSource: " + run.sourceTyped +
                        "\nDestination: " + run.destTyped + ", byte " +
                        std::to_string(run.destOffset) + " for source byte " +
                        std::to_string(run.sourceOffset);
  return ReplaceFileContents(run.mapName, FormatMap(rescue_map, heading));
}

// The bytes of the domain whose fate is settled: copied or unreadable.
std::int64_t SettledBytes() {
  return rescue_map.Bytes(ByteState::kDone) - done_outside +
         rescue_map.Bytes(ByteState::kBad) - bad_outside;
}

// The bytes of the domain found unreadable.
std::int64_t UnreadableBytes() {
  return rescue_map.Bytes(ByteState::kBad) - bad_outside;
}

// Writes `count` bytes at the destination's position `at`; a destination
// that takes bytes only in order gets them where it stands.
void WriteAt(std::int64_t at, const void* data, std::int64_t count,
             bool in_order) {
  if (!in_order) PositionFile(run.destFile, at);
  if (WriteBlock(run.destFile, data, static_cast<int>(count)) != count) {
    std::string reason = LastFailureReason();
    // The map stays as it was before these bytes, which it does not hold.
    SaveMap();
    FailRunWithName("Cannot write ", run.destName, reason);
  }
}

class DestinationSink : public RescueSink {
 public:
  DestinationSink(bool in_order, ProgressPace& pace, DigestLog* written,
                  const RescueLimits& limits)
      : in_order_(in_order),
        pace_(pace),
        written_(written),
        limits_(limits),
        // The run has written nothing into the destination beyond this
        // size, so all it holds there was there before the run.
        old_size_(FileSizeOf(run.destFile)),
        last_save_(std::chrono::steady_clock::now()) {}

  void Copied(std::int64_t at, const unsigned char* data, int count) override {
    limits_.GoodRead(std::chrono::steady_clock::now());
    WriteAt(DestAt(at), data, count, in_order_);
    if (written_) written_->Add(DestAt(at), data, count);
  }

  // An unreadable byte keeps the destination's old byte where it has one.
  // A destination that takes bytes only in order, or whose size is not
  // known, gets a zero byte for each, so that no byte goes missing.
  void Unreadable(std::int64_t at, std::int64_t count) override {
    static const unsigned char zeros[BlockSize] = {};
    std::int64_t first = DestAt(at);
    std::int64_t end = first + count;
    if (!in_order_ && old_size_ >= 0) first = std::max(first, old_size_);
    while (first < end) {
      std::int64_t step = std::min<std::int64_t>(end - first, BlockSize);
      WriteAt(first, zeros, step, in_order_);
      first += step;
    }
  }

  // A limit of -maxbad or -timeout stops the rescue as a stop request does.
  bool StopRequested() override {
    return ferrix::StopRequested() ||
           limits_.Reached(UnreadableBytes(), std::chrono::steady_clock::now());
  }

  void Progress(const BlockMap&, RescuePhase phase) override {
    static constexpr const char* kPhaseNames[] = {"copying", "trimming",
                                                  "scraping", "retrying"};
    if (phase != phase_) {
      phase_ = phase;
      pace_.SetPhase(kPhaseNames[static_cast<int>(phase)]);
    }
    ShowProgress(pace_, SettledBytes(), UnreadableBytes());
    auto now = std::chrono::steady_clock::now();
    if (now - last_save_ >= kMapInterval) {
      // A failure here shows when the map is written at the end.
      SaveMap();
      last_save_ = now;
    }
  }

 private:
  static std::int64_t DestAt(std::int64_t at) {
    return run.destOffset + (at - run.sourceOffset);
  }

  bool in_order_;
  ProgressPace& pace_;
  DigestLog* written_;
  RescueLimits limits_;
  std::int64_t old_size_;
  RescuePhase phase_ = RescuePhase::kCopying;
  std::chrono::steady_clock::time_point last_save_;
};

// The first and the last byte of the domain that is neither done nor bad.
std::optional<ByteRange> Unsettled() {
  std::optional<ByteRange> span;
  for (const MapBlock& block : rescue_map.blocks()) {
    std::int64_t first = std::max(block.first, domain.first);
    std::int64_t end = std::min(block.first + block.size, domain.end);
    if (first >= end || block.state == ByteState::kDone ||
        block.state == ByteState::kBad) {
      continue;
    }
    if (!span) span = ByteRange{first, end};
    span->end = end;
  }
  return span;
}

[[noreturn]] void FailRunOnBytes(std::string_view text, const ByteRange& range,
                                 std::string_view tail) {
  FailRun(std::string(text) + std::to_string(range.first) + " to " +
          std::to_string(range.end - 1) + " of " + Quoted(run.sourceName) +
          std::string(tail));
}

}  // namespace

void ReportUnreadable() {
  if (!rescue_end) return;
  RescueEnd end = *rescue_end;
  bool map_saved = SaveMap();
  std::string map_failure = map_saved ? "" : LastFailureReason();
  std::int64_t bad = 0;
  for (const ByteRange& range :
       rescue_map.Ranges(ByteState::kBad, domain.first, domain.end)) {
    PrintLine("*** Warning: Cannot read bytes " + std::to_string(range.first) +
              " to " + std::to_string(range.end - 1) + " of " +
              Quoted(Printable(run.sourceName, ConsoleHighBytes())) + " !");
    bad += range.end - range.first;
  }
  if (!map_saved) FailRunWithName("Cannot write ", run.mapName, map_failure);
  // A stop during the retries finds every byte tried: the run then ends as
  // a finished rescue does.
  std::optional<ByteRange> untried = Unsettled();
  if (end == RescueEnd::kStopped && untried) {
    FailRunOnBytes("Interrupted; bytes ", *untried, " not yet tried !");
  }
  if (end == RescueEnd::kUnscraped && untried) {
    FailRunOnBytes("Not scraped; bytes ", *untried, " left for a later run !");
  }
  if (end == RescueEnd::kSourceEnded) {
    FailRunWithName("Cannot read ", run.sourceName,
                    "it ended before the size it had at the start");
  }
  if (bad > 0) {
    FailRun(std::to_string(bad) + " bytes of " + Quoted(run.sourceName) +
            " could not be read !");
  }
}

void LoadRescueMap(std::int64_t source_size) {
  std::string text;
  if (FileExists(run.mapName) && !ReadWholeFile(run.mapName, &text)) {
    FailRunWithName("Cannot open ", run.mapName, LastFailureReason());
  }
  rescue_map = BlockMap(source_size);
  switch (ParseMap(text, source_size, &rescue_map)) {
    case MapRead::kRead:
    case MapRead::kEmpty:
      break;
    case MapRead::kMalformed:
      FailRun(Quoted(run.mapName) + " is not a rescue map !");
    case MapRead::kWrongSize:
      FailRun("Map " + Quoted(run.mapName) + " does not fit the size of " +
              Quoted(run.sourceName) + " !");
  }
  map_loaded = true;
  if (!SaveMap()) {
    FailRunWithName("Cannot write ", run.mapName, LastFailureReason());
  }
}

void RescueTransfer(Medium& medium, DigestLog* written) {
  domain = {run.sourceOffset,
            run.sourceOffset + std::max<std::int64_t>(run.copyLength, 0)};
  if (!map_loaded) rescue_map = BlockMap(FileSizeOf(run.sourceFile));
  done_outside =
      rescue_map.Bytes(ByteState::kDone) -
      rescue_map.BytesWithin(ByteState::kDone, domain.first, domain.end);
  bad_outside =
      rescue_map.Bytes(ByteState::kBad) -
      rescue_map.BytesWithin(ByteState::kBad, domain.first, domain.end);
  RescuePlan plan;
  plan.domain = domain;
  plan.retries = run.retries;
  plan.in_order = !CanPosition(run.destFile);
  plan.no_scrape = run.noScrape;
  plan.reverse = run.reverse;
  // A destination that takes bytes only in order needs every one of them,
  // also those that a map holds as done.
  if (plan.in_order) {
    rescue_map.Mark(domain.first, domain.end - domain.first,
                    ByteState::kUntried);
  }
  ProgressPace pace(domain.end - domain.first, true, SteadyMilliseconds);
  DestinationSink sink(
      plan.in_order, pace, written,
      RescueLimits(run.maxBad, std::chrono::seconds(run.timeoutSeconds),
                   std::chrono::steady_clock::now()));
  CatchStopRequests();
  rescue_end = Rescue(medium, sink, rescue_map, plan);
  EndProgress(pace, SettledBytes(), UnreadableBytes());
}

}  // namespace ferrix
