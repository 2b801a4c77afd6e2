// The rescue of a failing source (-rescue): the rescue engine reads the
// settled range, good data first, and the bytes it reads land each at its
// own place in the destination. An unreadable byte leaves what the
// destination held there before the run, and a zero byte where it held
// nothing. With -map the state of every byte of the source is kept in a
// map file, so that a later run reads only what is not done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "rescue/medium.h"
#include "rescue/rescue_state.h"

namespace ferrix {

class DigestLog;

// Reads the file that -map names into *text, bounded, and when `saved_at`
// is not null, when it was last written (seconds since 1970 UTC, -1 where
// not told) into *saved_at. A name that is not a regular file or missing,
// or that is the source or the destination, is refused before anything is
// opened for writing, and nothing waits on it: that, a file that cannot be
// read and one too large for a map are a RunFailure. Returns false, reading
// nothing, when the file is missing; LastFailureReason() then tells why.
bool ReadMapFile(std::string* text, std::int64_t* saved_at);

// The source bytes of a rescue of the settled range: `length` bytes from
// `first`, a negative length none.
ByteRange RescueDomain(std::int64_t first, std::int64_t length);

// A map as read before the destination opens: the rescue's state, and what
// the map says of the destination for the plan.
struct LoadedMap {
  RescueState state;
  MapFacts facts;
};

// Reads the map that -map names for a source of `source_size` bytes and
// the run over `domain`, before anything is written, and writes it back at
// once. A map name that is not a regular file or missing, or that names the
// source or the destination, and a map that cannot be read, is malformed,
// does not fit the source, was written for another destination or another
// placement in it, or cannot be written is a RunFailure; a missing or empty
// one stands for a rescue not begun. A heading that names this destination
// gives the placement to -deof.
LoadedMap LoadRescueMap(std::int64_t source_size, const ByteRange& domain);

// The state of a rescue without a map, of a source of `source_size` bytes.
RescueState NewRescue(std::int64_t source_size, const ByteRange& domain);

// Once the plan places the range, writes the map again where it was
// written without its place (-deof into a destination whose map named
// none), before the first byte, so that the map always tells where its
// bytes went. A map that cannot be written is a RunFailure.
void PlaceMap(RescueState& state, const Plan& plan);

// Rescues the plan's range of the source, read from `medium`, into the
// placed destination, telling `written` of every rescued byte written,
// unless it is null; then writes the map, after syncing the destination.
void RescueTransfer(RescueState& state, const Plan& plan, Medium& medium,
                    DigestLog* written);

// The destination was found not to hold the bytes `dest_bytes` after the
// rescue wrote them: the source bytes that the map holds as rescued there
// become untried again, and the map is written, so that it never claims a
// byte the destination lacks and a later run copies them again. A map
// that cannot be written is a RunFailure, Cannot write.
void ForgetRescued(RescueState& state, const Plan& plan,
                   const std::vector<ByteRange>& dest_bytes);

// After a rescue, prints a warning for each unreadable range, in order;
// nothing when no rescue ran. Due at once, so that no later failure, of
// the read-back of -verify for one, keeps them from the user.
void WarnUnreadable(const RescueState& state);

// After the warnings, throws the RunFailure of the run when the map could
// not be written, when bytes stayed unreadable, when a stop was requested,
// or when the source ended early. Returns when every byte was copied, and
// at once when no rescue ran.
void ReportUnreadable(const RescueState& state);

// Throws the RunFailure of an interrupted rescue, which tells how many
// bytes are left and where they lie. Returns when none are left.
void FailInterrupted(const RescueState& state);

}  // namespace ferrix
