// The order in which a rescue reads a failing source, good data first:
//  1. copying: the untried bytes in large blocks, in the pass's direction;
//     after a failed block it skips ahead, further after each failure in a
//     row, so that a bad area holds back no readable data behind it;
//  2. still copying: each skipped area is read in large blocks from the
//     edge that may border good data, up to the failure that bounds the bad
//     area, unless failures bound it on both sides already; then what no
//     read has reached yet is swept in clusters, each failed cluster left
//     to trimming;
//  3. trimming: each failed area is read sector by sector from its leading
//     edge and then from its trailing one, each past lone bad sectors up to
//     two in a row; an edge next to a bad sector is left alone;
//  4. scraping: what lies between is read sector by sector, the areas
//     smaller than a cluster first, so that good data between nearby bad
//     spots comes before the large bad areas;
//  5. retrying: each bad sector is read once more per retry pass, the
//     first pass in the direction of the others' reads, the next ones
//     alternating; the passes end early once no bad sector is left.
// The passes run forward, from the start of the source, or all of them
// mirrored, from its end backward. A sector is read on its own at most once
// outside the retry passes, and in a large read at most once, so a bad
// sector costs at most two failed reads; sectors that an earlier run found
// bad are read only in the retry passes.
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
  // Stop after trimming, leaving what lies between bad sectors unscraped
  // for a later run, and the retry passes with it.
  bool no_scrape = false;
  // Every pass runs from the end of the domain backward.
  bool reverse = false;
};

enum class RescueEnd {
  kDone,         // every byte of the domain is done or bad
  kStopped,      // the sink asked to stop
  kSourceEnded,  // the source ended inside the domain
  kUnscraped,    // the plan left the scraping for a later run
};

// Reads the bytes of the domain that the map holds as neither done nor bad;
// bytes it holds as bad are read only by the retry passes. Marks what each
// read finds in the map and tells the sink.
RescueEnd Rescue(Medium& medium, RescueSink& sink, BlockMap& map,
                 const RescuePlan& plan);

}  // namespace ferrix
