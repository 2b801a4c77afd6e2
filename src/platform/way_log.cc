#include "platform/way_log.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace ferrix {

#ifdef FERRIX_TEST_HOOKS
void NoteWayTaken(std::string_view way) {
  static std::set<std::string, std::less<>> noted;
  const char* log = std::getenv("FERRIX_WAY_LOG");
  if (log == nullptr || !noted.emplace(way).second) return;
  if (std::FILE* file = std::fopen(log, "a")) {
    std::fprintf(file, "%.*s\n", static_cast<int>(way.size()), way.data());
    std::fclose(file);
  }
}

bool PlainQueueAsked() { return std::getenv("FERRIX_PLAIN_QUEUE") != nullptr; }
#else
void NoteWayTaken(std::string_view) {}

bool PlainQueueAsked() { return false; }
#endif

}  // namespace ferrix
