#include "rescue/map_heading.h"

#include <limits>
#include <vector>

namespace ferrix {
namespace {

constexpr std::string_view kTitle = "Rescue map of ferrix";
constexpr std::string_view kSource = "Source: ";
constexpr std::string_view kDestination = "Destination: ";
constexpr std::string_view kDestFile = "Destination file: ";
constexpr std::string_view kByte = ", byte ";
constexpr std::string_view kForSourceByte = " for source byte ";
constexpr std::string_view kOn = " on ";
// What FileIdentity puts behind a file's number where it tells when the
// file was made.
constexpr std::string_view kBorn = ", born ";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ParseDecimal(std::string_view text, std::int64_t* value) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (text.empty()) return false;
  std::int64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || result > (kMax - (c - '0')) / 10) return false;
    result = result * 10 + (c - '0');
  }
  *value = result;
  return true;
}

// "NAME, byte D for source byte S", split from the right: the name may
// hold anything.
bool ParsePlacement(std::string_view text, MapHeading* heading) {
  std::size_t byte = text.rfind(kByte);
  if (byte == std::string_view::npos) return false;
  std::string_view numbers = text.substr(byte + kByte.size());
  std::size_t source = numbers.find(kForSourceByte);
  if (source == std::string_view::npos ||
      !ParseDecimal(numbers.substr(0, source), &heading->dest_byte) ||
      !ParseDecimal(numbers.substr(source + kForSourceByte.size()),
                    &heading->source_byte)) {
    return false;
  }
  heading->destination = text.substr(0, byte);
  return true;
}

}  // namespace

bool SameFileIdentity(std::string_view recorded, std::string_view now) {
  if (recorded == now) return true;
  return recorded.find(kBorn) == std::string_view::npos &&
         now.size() > recorded.size() && StartsWith(now, recorded) &&
         StartsWith(now.substr(recorded.size()), kBorn);
}

std::string FormatHeading(const MapHeading& heading) {
  std::string text =
      std::string(kTitle) + "\n" + std::string(kSource) + heading.source +
      "\n" + std::string(kDestination) + heading.destination +
      std::string(kByte) + std::to_string(heading.dest_byte) +
      std::string(kForSourceByte) + std::to_string(heading.source_byte);
  if (!heading.dest_file.empty()) {
    text += "\n" + std::string(kDestFile) + heading.dest_file +
            std::string(kOn) + heading.machine;
  }
  return text;
}

std::optional<MapHeading> ParseHeading(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size() && text[at] == '#') {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // A line may end in CR LF (a map edited on Windows), and a value that
    // ended in CRs of its own could not be told from that: none is kept, so
    // that what is read is written back and read again alike.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line.remove_prefix(line.size() > 1 && line[1] == ' ' ? 2 : 1);
    lines.push_back(line);
    at = end + 1;
  }
  if (lines.empty() || lines[0] != kTitle) return std::nullopt;
  MapHeading heading;
  bool placed = false;
  for (std::string_view line : lines) {
    if (StartsWith(line, kSource)) {
      heading.source = line.substr(kSource.size());
    } else if (StartsWith(line, kDestFile)) {
      std::string_view rest = line.substr(kDestFile.size());
      std::size_t on = rest.find(kOn);
      if (on == std::string_view::npos) return std::nullopt;
      // A line without the file tells nothing of it.
      if (on > 0) {
        heading.dest_file = rest.substr(0, on);
        heading.machine = rest.substr(on + kOn.size());
      }
    } else if (StartsWith(line, kDestination)) {
      placed = ParsePlacement(line.substr(kDestination.size()), &heading);
      if (!placed) return std::nullopt;
    }
  }
  if (!placed) return std::nullopt;
  return heading;
}

}  // namespace ferrix
