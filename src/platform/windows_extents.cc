#include "platform/windows_extents.h"

#include <algorithm>

namespace ferrix {

DataStretch StretchFromAllocatedRange(std::int64_t position, std::int64_t end,
                                      std::int64_t size,
                                      const AllocatedRange* first) {
  std::int64_t known_end = std::min(end, size);
  if (position >= known_end) return {position, end, false};
  if (first == nullptr) return {known_end, end, false};
  std::int64_t start = std::clamp(first->offset, position, known_end);
  std::int64_t stop =
      std::clamp(first->offset + first->length, start, known_end);
  // Data that reaches the end of what the file holds runs on to `end`: the
  // read finds where the file ends.
  if (stop == known_end) stop = end;
  return {start, stop, false};
}

ClonePlan PlanClone(const CloneAnswers& answers) {
  std::int64_t cluster = answers.cluster_size;
  std::int64_t count = answers.count;
  ClonePlan copy_all{count, 0, 0};
  if (!answers.same_volume || !answers.volume_clones || cluster <= 0 ||
      count <= 0 ||
      (answers.source_position - answers.dest_position) % cluster != 0) {
    return copy_all;
  }
  std::int64_t head = (cluster - answers.source_position % cluster) % cluster;
  // Only what the source holds is cloned; what lies past its end is left
  // to the copy, which finds the end.
  std::int64_t within =
      std::min(count, answers.source_size - answers.source_position);
  if (within <= head) return copy_all;
  std::int64_t middle = (within - head) / cluster * cluster;
  if (middle == 0) return copy_all;
  return {head, middle, count - head - middle};
}

}  // namespace ferrix
