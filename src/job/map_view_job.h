// The job of drawing a map alone: "ferrix -mapview PAGE -map MAP", with no
// source and no destination, draws the map into the page.
#pragma once

namespace ferrix {

// Draws the map of -map into the page of -mapview and ends the run when the
// command line names those two and neither a source nor a destination;
// returns at once otherwise.
void MapViewJob();

}  // namespace ferrix
