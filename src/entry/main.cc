/*
 * Starts the platform, then runs the argument walk, map view, name check and copy job in order
 * under a last-resort handler.
 */
#include "cmdline/argument_walk.h"
#include "job/copy_job.h"
#include "job/map_view_job.h"
#include "platform/platform.h"
#include "run/last_resort.h"

namespace {

void Run() {
  ferrix::WalkArguments();
  ferrix::MapViewJob();
  ferrix::RequireBothNames();
  ferrix::CopyJob();
}

}  // namespace

int main(int argc, char** argv) {
  ferrix::StartPlatform(argc, argv);
  ferrix::RunWithLastResort(Run);
}
