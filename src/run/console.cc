#include "run/console.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "run/status_line.h"

namespace ferrix {
namespace {

constexpr char kCtrlZ = 26;

// Text for a file or a pipe collects here and is written when the buffer is
// full and at the end of the process; a character device gets every line at
// once. The size is the runtime's, so that the same lines reach a pipe in
// the same pieces as on Windows.
constexpr std::size_t kOutputBufferSize = 128;
char out_buffer[kOutputBufferSize];
std::size_t out_length = 0;
bool out_opened = false;
bool out_is_device = false;
int out_open_code = 0;
bool in_opened = false;
int in_open_code = 0;

// The code of the first transfer that failed since the last test; the rest
// of a failed line is dropped.
int failure_code = 0;

// Who holds the text for standard output: the run's thread while it prints,
// or the thread that ends the run at once on a stop request, which never
// lets go, so that its line comes after all that was printed before it and
// nothing comes after it.
enum Holder { kNobody, kRun, kEnding };
std::atomic<Holder> holder{kNobody};

void Hold(Holder who) {
  Holder nobody = kNobody;
  while (!holder.compare_exchange_weak(nobody, who)) {
    nobody = kNobody;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Holds standard output for the run's thread while it lives.
class HeldByRun {
 public:
  HeldByRun() { Hold(kRun); }
  ~HeldByRun() { holder = kNobody; }
  HeldByRun(const HeldByRun&) = delete;
  HeldByRun& operator=(const HeldByRun&) = delete;
};

void WriteOut() {
  int code = WriteStandardOutput(out_buffer, out_length);
  out_length = 0;
  if (code != 0 && failure_code == 0) failure_code = code;
}

void Put(std::string_view text) {
  if (!out_opened) {
    out_opened = true;
    out_open_code = OpenStandardOutput(&out_is_device);
  }
  if (out_open_code != 0) failure_code = out_open_code;
  while (failure_code == 0 && !text.empty()) {
    std::size_t n = std::min(text.size(), sizeof out_buffer - out_length);
    std::memcpy(out_buffer + out_length, text.data(), n);
    out_length += n;
    text.remove_prefix(n);
    if (out_length == sizeof out_buffer) WriteOut();
  }
}

// Kept out of line so that its return address is the place of the test.
[[gnu::noinline]] void TestConsole() {
  if (failure_code == 0) return;
  int code = failure_code;
  failure_code = 0;
  auto at = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  throw EInOutError{code, at - ProgramLoadAddress()};
}

// Reads one byte into *c. False at the end of input, at a Ctrl-Z, which is
// left for the next reader, and after a failure.
bool ReadByte(char* c) {
  bool got = false;
  int code = ReadStandardInput(c, &got);
  if (code != 0) failure_code = code;
  if (code != 0 || !got) return false;
  if (*c != kCtrlZ) return true;
  UnreadStandardInput();
  return false;
}

}  // namespace

void PrintLine(std::string_view first, std::string_view second,
               std::string_view third) {
  // A line must not land behind a status redrawn on the same terminal.
  EndStatus();
  {
    HeldByRun held;
    for (std::string_view piece :
         {first, second, third, std::string_view("\r\n")}) {
      Put(piece);
    }
    if (out_is_device && out_length > 0 && failure_code == 0) WriteOut();
  }
  TestConsole();
}

void ReadPauseLine() {
  if (!in_opened) {
    in_opened = true;
    in_open_code = OpenStandardInput();
  }
  if (in_open_code != 0) {
    failure_code = in_open_code;
  } else {
    char c = 0;
    while (ReadByte(&c) && c != '\r') {
    }
    // Only a line feed belongs to the line end; anything else stays unread.
    if (c == '\r' && ReadByte(&c) && c != '\n') UnreadStandardInput();
  }
  TestConsole();
}

void FlushConsole() {
  HeldByRun held;
  if (out_length > 0 && out_open_code == 0) WriteOut();
  failure_code = 0;
}

void ExitAside(std::string_view line, int code) {
  Hold(kEnding);
  EndStatus();
  failure_code = 0;
  Put(line);
  Put("\r\n");
  if (out_length > 0 && out_open_code == 0) WriteOut();
  EndProcess(code);
}

void ExitProgram(int code) {
  FlushConsole();
  EndProcess(code);
}

}  // namespace ferrix
