// The heading that the program writes at the top of its rescue maps, as
// comment lines: the source and the destination as typed, where in the
// destination the source's bytes land, and which file the destination was
// on which machine. It lets a later run tell whether it goes on with the
// same destination. Maps of other tools have none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrix {

struct MapHeading {
  std::string source;
  std::string destination;
  // Source byte `source_byte` lands at byte `dest_byte` of the destination,
  // and every other one as far from it.
  std::int64_t dest_byte = 0;
  std::int64_t source_byte = 0;
  // FileIdentity of the destination, and the machine on which it was taken;
  // both empty when it was not known.
  std::string dest_file;
  std::string machine;
};

// True when the identity `now`, as FileIdentity gives it, is that of the
// file the heading recorded as `recorded`. One recorded before identities
// told a file's birth time matches by what it holds, the file's number:
// such a map was written by an older build and stays usable.
bool SameFileIdentity(std::string_view recorded, std::string_view now);

// The heading's lines, without '#', as FormatMap takes them.
std::string FormatHeading(const MapHeading& heading);

// The heading at the top of the map `text`, from the comment lines before
// its first other line; nothing when they are not a heading of this
// program's.
std::optional<MapHeading> ParseHeading(std::string_view text);

}  // namespace ferrix
