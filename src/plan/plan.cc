#include "plan/plan.h"

#include <algorithm>

namespace ferrix {
namespace {

// Why a device too small for the range is refused, and what fits in it.
std::string TooSmall(std::int64_t size, std::int64_t first,
                     std::int64_t length) {
  std::string reason = "it holds " + std::to_string(size) +
                       " bytes, too few for " + std::to_string(length) +
                       " from byte " + std::to_string(first);
  if (first < size) {
    reason += "; -l " + std::to_string(size - first) + " writes what fits";
  }
  return reason;
}

}  // namespace

PlanResult MakePlan(const PlanFacts& facts) {
  PlanResult result;
  Plan& plan = result.plan;
  plan.kind = facts.rescue && facts.source_positions ? JobKind::kRescue
                                                     : JobKind::kCopy;
  plan.with_map = facts.map.given;
  plan.read_back = facts.verify;
  plan.source_first = facts.source_offset;
  plan.length = facts.range.length;
  plan.source_end_unknown = facts.range.end_unknown;
  plan.length_given = facts.length_given;
  plan.sector_size = facts.sector_size;
  plan.dest_kind = facts.dest_kind;
  plan.dest_size = facts.dest_size;
  plan.dest_created = facts.dest_created;
  plan.map = facts.map;
  // A map that places the range in this destination places it on every
  // resume, -deof included: the destination's end has moved since.
  const std::optional<std::int64_t>& mapped = facts.map.dest_first;
  DestPlacement place =
      PlaceInDestination(facts.dest_size, mapped.value_or(facts.dest_offset),
                         facts.append && !mapped);
  if (place.no_end) {
    result.refusal = PlanRefusal::kNoEndToAppend;
    result.reason = "its end is unknown, so nothing can be appended";
    return result;
  }
  plan.dest_first = place.offset;
  plan.gap = place.gap;
  // A device takes no byte past its end: a range that overruns it is
  // refused before its first byte, when the range's length is known.
  if (plan.dest_kind == DestKind::kDevice && plan.dest_size >= 0 &&
      !plan.source_end_unknown && plan.length > 0 &&
      plan.length > plan.dest_size - plan.dest_first) {
    result.refusal = PlanRefusal::kTooSmall;
    result.reason = TooSmall(plan.dest_size, plan.dest_first, plan.length);
    return result;
  }
  // The bytes the map holds as done must still be there: a destination
  // emptied or cut short since would have them claimed and never copied.
  if (facts.map.done_end > 0 && plan.dest_kind != DestKind::kStream &&
      plan.dest_size >= 0 && plan.DestAt(facts.map.done_end) > plan.dest_size) {
    result.refusal = PlanRefusal::kMapNotHeld;
    result.reason = "it holds " + std::to_string(plan.dest_size) +
                    " bytes, but the map holds bytes up to byte " +
                    std::to_string(plan.DestAt(facts.map.done_end) - 1) +
                    " of it as rescued";
  }
  return result;
}

}  // namespace ferrix
