#include "run/last_resort.h"

#include <cxxabi.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include "platform/platform.h"
#include "run/console.h"

namespace ferrix {
namespace {

constexpr int kFailedRun = 1;

// "Exception %s im Modul %s bei %p." LF "%s%s", the message getting a
// closing period unless it has one.
std::string Report(const std::string& kind, std::uintptr_t offset,
                   const std::string& message) {
  char address[9];
  std::snprintf(address, sizeof address, "%08" PRIXPTR,
                offset & static_cast<std::uintptr_t>(0xFFFFFFFF));
  std::string text = "Exception " + kind + " im Modul " + ProgramFileName() +
                     " bei " + address + ".\n" + message;
  if (!message.empty() && message.back() != '.') text += '.';
  return text;
}

// The readable name of a failure's type, such as std::bad_alloc.
std::string KindName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 ? readable : type.name();
  std::free(readable);
  return name;
}

std::string Describe(const std::uintptr_t where) {
  try {
    throw;
  } catch (const EInOutError& failure) {
    return Report("EInOutError", failure.offset,
                  ConsoleErrorText(failure.code));
  } catch (const std::exception& failure) {
    return Report(KindName(typeid(failure)), where, failure.what());
  } catch (...) {
    return Report("Exception", where, "");
  }
}

}  // namespace

void RunWithLastResort(void (*program)()) {
  try {
    program();
  } catch (...) {
    auto where =
        reinterpret_cast<std::uintptr_t>(program) - ProgramLoadAddress();
    try {
      PrintLine(Describe(where));
    } catch (...) {
      // The report could not be shown either; the run still ends with 1.
    }
  }
  ExitProgram(kFailedRun);
}

}  // namespace ferrix
