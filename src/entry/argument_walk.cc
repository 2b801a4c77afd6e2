/*
 * Sorts the command line: options go to their handler, the first two other arguments become source
 * and destination, later ones are passed over, and CheckNames ends the run when either name is
 * missing.
 */
#include "entry/argument_walk.h"

#include <string>

#include "cmdline/options.h"
#include "platform/platform.h"
#include "run/end_run.h"
#include "run/run_state.h"
#include "text/upper_case.h"

namespace ferrix {

void WalkArguments() {
  for (int argIndex = 1;; ++argIndex) {
    std::string typed = Argument(argIndex);
    if (typed.empty()) return;
    run.currentArg = UpperCase(typed, IsLeadByte);
    char first = run.currentArg[0];
    if (first == '/' || first == '-') {
      // The loop goes on after the index the handler returns, so an option can take the arguments
      // that follow it.
      argIndex = HandleOption(argIndex);
    } else if (run.sourceName.empty()) {
      run.sourceName = run.currentArg;
      run.sourceTyped = typed;
    } else if (run.destName.empty()) {
      run.destName = run.currentArg;
      run.destTyped = typed;
    }
  }
}

void CheckNames() {
  if (run.sourceName.empty() || run.destName.empty()) {
    FailRun("Not enough parameters !");
  }
}

}  // namespace ferrix
