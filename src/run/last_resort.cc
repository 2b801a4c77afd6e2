#include "run/last_resort.h"

#include <cxxabi.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/platform.h"
#include "run/console.h"

namespace ferrix {
namespace {

constexpr int kFailedRun = 1;

// Where a failure other than the console failure is reported to stand: the
// program that the last resort runs.
std::uintptr_t program_offset = 0;

// Set once the report is on its way, so that a failure while it is printed
// ends the run instead of starting another report.
bool reporting = false;

// Prints "Exception %s im Modul %s bei %p." LF "%s%s", the message getting a
// closing period unless it has one, and ends the run with exit code 1. It
// allocates nothing: memory may be what has run out.
[[noreturn]] void Report(std::string_view kind, std::uintptr_t offset,
                         std::string_view message) {
  if (!reporting) {
    reporting = true;
    std::string_view name = ProgramFileName();
    char head[512];
    std::snprintf(head, sizeof head,
                  "Exception %.*s im Modul %.*s bei %08" PRIXPTR ".\n",
                  static_cast<int>(kind.size()), kind.data(),
                  static_cast<int>(name.size()), name.data(),
                  offset & static_cast<std::uintptr_t>(0xFFFFFFFF));
    bool period = !message.empty() && message.back() != '.';
    try {
      PrintLine(head, message, period ? "." : "");
    } catch (...) {
      // The report could not be shown either; the run still ends with 1.
    }
  }
  ExitProgram(kFailedRun);
}

// Stands in for the bad_alloc that operator new would throw, and for the
// terminate that follows when not even an exception can be allocated; the
// program has no other way into terminate. So memory that runs out is
// reported wherever it runs out, also while a report is being made, and
// never aborts.
[[noreturn]] void ReportOutOfMemory() {
  Report("std::bad_alloc", program_offset, "std::bad_alloc");
}

// The readable name of a failure's type, such as std::bad_alloc.
std::string KindName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 ? readable : type.name();
  std::free(readable);
  return name;
}

[[noreturn]] void ReportCaught() {
  try {
    throw;
  } catch (const EInOutError& failure) {
    Report("EInOutError", failure.offset, ConsoleErrorText(failure.code));
  } catch (const std::exception& failure) {
    Report(KindName(typeid(failure)), program_offset, failure.what());
  } catch (...) {
    Report("Exception", program_offset, "");
  }
}

}  // namespace

void RunWithLastResort(void (*program)()) {
  program_offset =
      reinterpret_cast<std::uintptr_t>(program) - ProgramLoadAddress();
  std::set_new_handler(ReportOutOfMemory);
  std::set_terminate(ReportOutOfMemory);
  try {
    program();
  } catch (...) {
    ReportCaught();
  }
  ExitProgram(kFailedRun);
}

}  // namespace ferrix
