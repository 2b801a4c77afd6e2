// The last resort: whatever failure nothing else catches is reported on
// standard output and ends the run with exit code 1.
#pragma once

namespace ferrix {

// Runs the whole program; whatever failure escapes it is reported as
// "Exception KIND im Modul NAME bei OFFSET." LF "MESSAGE." and ends the
// process with exit code 1, without the debug pause.
[[noreturn]] void RunWithLastResort(void (*program)());

}  // namespace ferrix
