#include "run/output_failure_guard.h"

#include "run/console.h"
#include "run/end_run.h"
#include "run/run_state.h"

namespace ferrix {

int OutputFailureGuard(int (*steps)()) {
  try {
    return steps();
  } catch (const EInOutError&) {
    // Thrown from here on, a failure leaves the guard for the last resort.
    CloseRunFiles();
    FailRun("Input/Output !");
  }
}

}  // namespace ferrix
