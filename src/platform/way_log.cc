/*
 * Appends each distinct way once per process to the knob's file, which is read once and reopened
 * for every line.
 */
#include "platform/way_log.h"

#include <cstdio>
#include <set>

namespace ferrix {

void NoteWayTaken(std::string_view way) {
  static const std::string log = WayLogKnob();
  static std::set<std::string, std::less<>> noted;
  // With the knob empty, short-circuiting keeps names out of the set.
  if (log.empty() || !noted.emplace(way).second) return;
  if (std::FILE* file = std::fopen(log.c_str(), "a")) {
    std::fprintf(file, "%.*s\n", static_cast<int>(way.size()), way.data());
    std::fclose(file);
  }
}

}  // namespace ferrix
