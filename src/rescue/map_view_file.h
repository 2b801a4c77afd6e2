// The page of -mapview as a file: the rescue's map drawn for a browser,
// written whole under the name the user gave, each time the map is saved
// and at the end, and the map of -map drawn alone, without a source.
#pragma once

#include "rescue/rescue_state.h"

namespace ferrix {

// The bytes of the rescue's domain that are drawn: all of them, but of a
// source whose size is unknown only those up to the last one tried.
ByteRange PageRange(const RescueState& state);

// Refuses, as a RunFailure, a page name that is not a regular file or
// missing, or that names the source, the destination or the map: writing
// the page replaces the file, which would take their bytes away. Called
// once the files are open and the map is written, before the page is first
// written. Does nothing without -mapview.
void CheckPageName();

// Writes the page of `state`, one that asks to be reloaded while the
// rescue is `running`. A failure is noted in state.page_failure, a success
// clears it. Does nothing without -mapview.
void WritePage(RescueState& state, bool running);

// Draws the map of -map, ours or another tool's, into the page of -mapview,
// with no source read. A map that cannot be read or is malformed, and a page
// that is refused or cannot be written, are a RunFailure.
void DrawMapAlone();

}  // namespace ferrix
