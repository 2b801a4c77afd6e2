#include "run/last_resort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/platform.h"
#include "run/run_state.h"

namespace ferrix {
namespace {

void ThrowBadAlloc() { throw std::bad_alloc(); }
void ThrowEndingInPeriod() { throw std::runtime_error("Volume gone."); }
void ThrowWithoutMessage() { throw std::out_of_range(""); }
// Where no exception can be allocated any more, the runtime terminates.
void Terminate() { std::terminate(); }
#ifndef FERRIX_SANITIZE
// More than any system gives, asked of operator new. The sanitizer reports
// an allocation of that size itself.
void AllocateTooMuch() {
  volatile std::size_t size = std::numeric_limits<std::size_t>::max() / 4;
  ::operator delete(::operator new(size));
}
#endif

struct Case {
  void (*program)();
  std::string kind;
  std::string message;
};

// The report of a failure of `kind` with `message`, its address written as
// XXXXXXXX.
std::string Report(const Case& c) {
  return "Exception " + c.kind + " im Modul " + std::string(ProgramFileName()) +
         " bei XXXXXXXX.\n" + c.message + "\r\n";
}

// The text with the address of a report, eight upper-case hexadecimal
// digits after " bei ", written as XXXXXXXX.
std::string WithoutAddress(std::string text) {
  std::size_t at = text.find(" bei ");
  if (at == std::string::npos) return text;
  at += 5;
  std::string address = text.substr(at, 8);
  if (address.size() == 8 &&
      address.find_first_not_of("0123456789ABCDEF") == std::string::npos) {
    text.replace(at, 8, "XXXXXXXX");
  }
  return text;
}

// Failures other than the console failure, which only the last resort
// catches: their own kind and message, the period added only when missing,
// exit code 1, and no debug pause although it was asked for. Memory that
// runs out, where operator new fails and where not even an exception can
// be made, is reported as std::bad_alloc.
TEST(LastResort, ReportsAnyFailureAndEndsWithOne) {
  const Case cases[] = {
      {ThrowBadAlloc, "std::bad_alloc", "std::bad_alloc."},
      {ThrowEndingInPeriod, "std::runtime_error", "Volume gone."},
      {ThrowWithoutMessage, "std::out_of_range", ""},
      {Terminate, "std::bad_alloc", "std::bad_alloc."},
#ifndef FERRIX_SANITIZE
      {AllocateTooMuch, "std::bad_alloc", "std::bad_alloc."},
#endif
  };
  char arg0[] = "ferrix";
  char* argv[] = {arg0, nullptr};
  StartPlatform(1, argv);
  const std::string path = testing::TempDir() + "last_resort_report";
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          dup2(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
          dup2(open("/dev/null", O_RDONLY), 0);
          run.debugPause = true;
          RunWithLastResort(c.program);
        },
        testing::ExitedWithCode(1), "");
    std::ifstream file(path, std::ios::binary);
    std::string printed{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(WithoutAddress(printed), Report(c));
  }
}

}  // namespace
}  // namespace ferrix
