#include "platform/windows_identity.h"

#include <cstring>

namespace ferrix {
namespace {

bool Overlap(const DiskExtent& a, const DiskExtent& b) {
  // Compared as distances, so that a length up to the largest number
  // (a whole disk) adds nothing that could pass it.
  return a.disk == b.disk && a.length > 0 && b.length > 0 &&
         (a.first <= b.first ? b.first - a.first < a.length
                             : a.first - b.first < b.length);
}

}  // namespace

bool SameDrive(const DriveAnswers& a, const DriveAnswers& b) {
  if (!a.extents.empty() && !b.extents.empty()) {
    for (const DiskExtent& x : a.extents) {
      for (const DiskExtent& y : b.extents) {
        if (Overlap(x, y)) return true;
      }
    }
    return false;
  }
  return !a.final_path.empty() && a.final_path == b.final_path;
}

bool SameFileAnswers(const FileAnswers& a, const FileAnswers& b) {
  bool same_id = a.has_id && b.has_id && std::memcmp(a.id, b.id, 16) == 0;
  if (a.has_id && b.has_id && a.serial != 0 && b.serial != 0) {
    return same_id && a.serial == b.serial;
  }
  if (!a.final_path.empty() && !b.final_path.empty()) {
    return a.final_path == b.final_path;
  }
  return same_id && a.has_details && b.has_details &&
         a.creation_time == b.creation_time && a.size == b.size;
}

}  // namespace ferrix
