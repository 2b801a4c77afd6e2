#include "cmdline/argument_walk.h"

#include <string>

#include "cmdline/options.h"
#include "platform/platform.h"
#include "run/end_run.h"
#include "run/run_state.h"
#include "run/status_line.h"
#include "text/upper_case.h"

namespace ferrix {
namespace {

// An option begins with - or /. Where an absolute path begins with / too,
// an argument that holds a second / is a name: no option word and no number
// holds one, so no valid option is lost.
bool IsOption(const std::string& arg) {
  if (arg[0] == '-') return true;
  return arg[0] == '/' && !(AbsolutePathsBeginWithSlash() &&
                            arg.find('/', 1) != std::string::npos);
}

}  // namespace

void WalkArguments() {
  for (int argIndex = 1;; ++argIndex) {
    std::string typed = Argument(argIndex);
    if (typed.empty()) return;
    run.currentArg = UpperCase(typed);
    if (IsOption(run.currentArg)) {
      argIndex = ConsumeOption(argIndex);
    } else if (run.sourceName.empty()) {
      run.sourceName = run.currentArg;
      run.sourceTyped = typed;
    } else if (run.destName.empty()) {
      run.destName = run.currentArg;
      run.destTyped = typed;
    } else {
      // Taken for an offset more often than not, and silently dropped by
      // the fixed interface: at least standard error says so.
      WriteNote("\"" + typed +
                "\" is ignored: only the first two names count; offsets go "
                "behind -s, -l or -d");
    }
  }
}

void RequireBothNames() {
  if (run.sourceName.empty() || run.destName.empty()) {
    FailRun("Not enough parameters !",
            "usage: " + std::string(ProgramFileName()) +
                " SOURCE DESTINATION [-s OFFSET] [-l LENGTH] [-d OFFSET] "
                "[-deof] [OPTION...]; --help lists the options");
  }
}

}  // namespace ferrix
