/*
 * Runs the argument walk, name check and copy job in order under the last resort.
 */
#include "copy/copy_job.h"
#include "platform/platform.h"
#include "run/argument_walk.h"
#include "run/output_failure_guard.h"

namespace {

void Run() {
  ferrix::WalkArguments();
  ferrix::CheckNames();
  ferrix::CopyJob();
}

}  // namespace

int main(int argc, char** argv) {
  ferrix::StartPlatform(argc, argv);
  ferrix::RunWithLastResort(Run);
}
