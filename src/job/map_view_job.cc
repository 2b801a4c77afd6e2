/*
 * Draws the map alone when the command line names only a page and a map, ending the run with 0, or
 * with 1 after reporting a failure.
 */
#include "job/map_view_job.h"

#include "rescue/map_view_file.h"
#include "run/end_run.h"
#include "run/run_state.h"

namespace ferrix {

void MapViewJob() {
  if (run.mapViewName.empty() || run.mapName.empty() ||
      !run.sourceName.empty() || !run.destName.empty()) {
    return;
  }
  try {
    DrawMapAlone();
  } catch (const RunFailure& failure) {
    ReportFailure(failure);
    EndRun(1);
  }
  EndRun(0);
}

}  // namespace ferrix
