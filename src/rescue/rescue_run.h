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

#include "rescue/medium.h"
#include "rescue/rescue_state.h"

namespace ferrix {

class DigestLog;

// Reads the file that -map names into *text, bounded, and when `saved_at`
// is not null, when it was last written (seconds since 1970 UTC, -1 where
// not told) into *saved_at. A name that is not a regular file or missing,
// or that is the source or the destination, is refused before anything is
// opened for writing, and nothing waits on it; a file that cannot be read
// or is too large for a map ends the run. Returns false, reading nothing,
// when the file is missing; LastFailureReason() then tells why.
bool ReadMapFile(std::string* text, std::int64_t* saved_at);

// Reads the map that -map names for a source of `source_size` bytes, before
// anything is written, and writes it back at once. A map name that is not
// a regular file or missing, or that names the source or the destination,
// and a map that cannot be read, is malformed, does not fit the source, was
// written for another destination or another placement in it, or cannot
// be written ends the run; a missing or empty one stands for a rescue not
// begun. -deof with a map that holds a run's work goes on at the place the
// map records. Returns the rescue's state, which the later steps take.
RescueState LoadRescueMap(std::int64_t source_size);

// The state of a rescue without a map, of a source of `source_size` bytes.
RescueState NewRescue(std::int64_t source_size);

// Rescues the settled range of the source, read from `medium`, into the
// placed destination, telling `written` of every rescued byte written,
// unless it is null; then writes the map, after syncing the destination.
void RescueTransfer(RescueState& state, Medium& medium, DigestLog* written);

// The destination was found not to hold the bytes `dest_bytes` after the
// rescue wrote them: the source bytes that the map holds as rescued there
// become untried again, and the map is written, so that it never claims a
// byte the destination lacks and a later run copies them again. Ends the
// run with Cannot write where the map cannot be written.
void ForgetRescued(RescueState& state,
                   const std::vector<ByteRange>& dest_bytes);

// After a rescue, prints a warning for each unreadable range, in order;
// nothing when no rescue ran. Due at once, so that no later failure, of
// the read-back of -verify for one, keeps them from the user.
void WarnUnreadable(const RescueState& state);

// After the warnings, ends the run with an error line when the map could
// not be written, when bytes stayed unreadable, when a stop was requested,
// or when the source ended early. Returns when every byte was copied, and
// at once when no rescue ran.
void ReportUnreadable(const RescueState& state);

// Ends the run with the line of an interrupted rescue, which tells how many
// bytes are left and where they lie. Returns when none are left.
void FailInterrupted(const RescueState& state);

}  // namespace ferrix
