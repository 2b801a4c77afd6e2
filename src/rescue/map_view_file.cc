/*
 * Draws a rescue map into the -mapview page, either from a running rescue's state, where a failed
 * write is only noted, or from the map file alone, where every failure throws. The page name is
 * checked before any write, because replacing the page file would take the bytes of the source,
 * destination or map with it.
 */
#include "rescue/map_view_file.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "mapview/map_page.h"
#include "platform/platform.h"
#include "rescue/map_heading.h"
#include "rescue/map_text.h"
#include "rescue/rescue_run.h"
#include "run/end_run.h"
#include "run/run_state.h"

namespace ferrix {
namespace {

// Seconds since the epoch, stored as the page's save time.
std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// For a domain {100, end} of a source of unknown size whose blocks reach 5000, this gives {100,
// 5000}; blocks reaching only 50 give {100, 100}, which is empty.
ByteRange PageRange(const RescueState& state) {
  // Of a source whose size is unknown, what was tried.
  std::int64_t map_end =
      state.map().end_unknown() ? state.map().Extent() : state.map().size();
  return {
      state.domain().first,
      std::max(state.domain().first, std::min(state.domain().end, map_end))};
}

void CheckPageName() {
  if (run.mapViewName.empty()) return;
  // Two names of one missing file would have the map replaced by the page.
  if (run.mapViewName == run.mapName) {
    throw FailureWithName("Cannot open ", RunFile::kPage,
                          "it is the rescue map");
  }
  EntryKind kind;
  FileHandle file = OpenRegularFile(run.mapViewName, &kind);
  // A missing page is created on its first write, so there is nothing to compare.
  if (kind == EntryKind::kMissing) return;
  if (file == NoFile) {
    throw FailureWithName("Cannot open ", RunFile::kPage,
                          "a page must be a regular file, or missing");
  }
  const char* refused = nullptr;
  if (SameFile(file, run.sourceFile)) {
    refused = "it is the source";
  } else if (SameFile(file, run.destFile)) {
    refused = "it is the destination";
  } else if (!run.mapName.empty() && NamesFile(run.mapName, file)) {
    refused = "it is the rescue map";
  }
  // Closed before any refusal is thrown, so no handle outlives the check.
  CloseFile(file);
  if (refused) throw FailureWithName("Cannot open ", RunFile::kPage, refused);
}

void WritePage(RescueState& state, bool running) {
  if (run.mapViewName.empty()) return;
  PageFacts facts;
  facts.map = &state.map();
  facts.range = PageRange(state);
  facts.source = run.sourceTyped;
  facts.destination = run.destTyped;
  // The time of this write, not the map file's modification time as in DrawMapAlone.
  facts.saved_at = Now();
  facts.running = running;
  facts.note = running ? "The rescue is running." : "The rescue has ended.";
  if (ReplaceFileContents(run.mapViewName, MapPage(facts))) {
    state.page_failure.clear();
  } else {
    state.page_failure = LastFailureReason();
  }
}

void DrawMapAlone() {
  CheckPageName();
  std::string text;
  std::int64_t saved_at = -1;
  if (!ReadMapFile(&text, &saved_at)) {
    throw FailureWithName("Cannot open ", RunFile::kMap, LastFailureReason());
  }
  BlockMap map;
  // kEmpty is accepted and drawn as a map of no bytes.
  if (ParseMapAlone(text, &map) == MapRead::kMalformed) {
    throw Failure("\"" + run.mapName + "\" is not a rescue map !");
  }
  PageFacts facts;
  facts.map = &map;
  // With no domain, the whole map is drawn from byte 0.
  facts.range = {0, map.size()};
  if (std::optional<MapHeading> heading = ParseHeading(text)) {
    facts.source = heading->source;
    facts.destination = heading->destination;
  }
  facts.saved_at = saved_at;
  facts.note = "Drawn from the map " + run.mapName + ".";
  if (!ReplaceFileContents(run.mapViewName, MapPage(facts))) {
    throw FailureWithName("Cannot write ", RunFile::kPage, LastFailureReason());
  }
}

}  // namespace ferrix
