// The order in which a rescue reads a failing source, good data first:
//  1. copying: the untried bytes in large blocks, forward; after a failed
//     block it skips ahead, further after each failure in a row, so that
//     a bad area holds back no readable data behind it;
//  2. still copying: each skipped area is read in large blocks backward
//     from its end, up to the failure that bounds the bad area, unless
//     failures bound it on both sides already;
//  3. trimming: each failed area is read sector by sector from its first
//     sector forward and from its last backward, each up to a bad sector;
//  4. scraping: what lies between is read sector by sector;
//  5. retrying: each bad sector is read once more per retry pass, the
//     passes alternating in direction.
// A sector is read on its own at most once outside the retry passes, so a
// bad sector costs one failed read, and one more where it made a large
// block fail.
#pragma once

#include "rescue/block_map.h"
#include "rescue/medium.h"

namespace ferrix {

struct RescuePlan {
  // The source bytes to rescue; the map outside them is left alone.
  ByteRange domain;
  // Further passes over the bad sectors.
  int retries = 0;
  // The destination takes bytes only in order, as a pipe does: the rescue
  // does not skip ahead, and settles each failed block before it goes on.
  bool in_order = false;
};

enum class RescueEnd {
  kDone,         // every byte of the domain is done or bad
  kStopped,      // the sink asked to stop
  kSourceEnded,  // the source ended inside the domain
};

// Reads the bytes of the domain that the map does not hold as done; bytes
// it holds as bad are read once more. Marks what each read finds in the
// map and tells the sink.
RescueEnd Rescue(Medium& medium, RescueSink& sink, BlockMap& map,
                 const RescuePlan& plan);

}  // namespace ferrix
