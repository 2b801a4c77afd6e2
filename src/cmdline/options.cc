#include "cmdline/options.h"

#include <cstdint>
#include <string>

#include "cmdline/numbers.h"
#include "platform/platform.h"
#include "run/end_run.h"
#include "run/run_state.h"
#include "run/usage.h"
#include "text/upper_case.h"

namespace ferrix {
namespace {

// An attached value is cut to this many characters.
constexpr std::size_t kMaxAttachedValue = 99;

[[noreturn]] void ShowHelp() {
  ShowUsage();
  EndRun(0);
}

// The option words that switch a flag of the run on, compared whole.
struct FlagWord {
  const char* word;
  bool RunState::*flag;
};
constexpr FlagWord kFlagWords[] = {
    {"DEBUG", &RunState::debugPause},
    {"SEEKEOF", &RunState::seekEndFirst},
    {"RESCUE", &RunState::rescue},
    {"PROGRESS", &RunState::progress},
};

[[noreturn]] void FailInvalidOption(int argIndex) {
  FailRun(Argument(argIndex) + " is not a valid option !");
}

// Puts the option's value into run.currentArg: the rest of the option text,
// or the whole next argument when the letter stands alone.
int TakeValue(int argIndex) {
  if (run.currentArg.size() == 1) {
    run.currentArg = UpperCase(Argument(argIndex + 1), IsLeadByte);
    return argIndex + 1;
  }
  run.currentArg = run.currentArg.substr(1, kMaxAttachedValue);
  return argIndex;
}

std::int32_t NumericValue() {
  std::int32_t value = ParseNumber(run.currentArg);
  if (value == -1) FailRun(run.currentArg + " is not a numeric value !");
  return value;
}

// Offsets count from the start of a file; a negative one would silently
// land at the start instead of where the user asked.
std::int32_t OffsetValue() {
  std::int32_t value = NumericValue();
  if (value < 0) FailRun(run.currentArg + " is not a valid offset !");
  return value;
}

}  // namespace

int HandleOption(int argIndex) {
  // The long forms that users of other tools type first, as whole words;
  // anything else behind "--" is no option word below.
  if (run.currentArg == "--HELP") ShowHelp();
  if (run.currentArg == "--VERSION") {
    ShowBanner();
    EndRun(0);
  }
  run.currentArg.erase(0, 1);
  // A copy: taking the value below overwrites run.currentArg.
  const std::string option = run.currentArg;
  if (option.empty()) FailInvalidOption(argIndex);
  if (option == "?" || option == "HELP" || option == "H") ShowHelp();
  for (const FlagWord& flag : kFlagWords) {
    if (option == flag.word) {
      run.*flag.flag = true;
      return argIndex;
    }
  }
  // The rescue's words imply -rescue. The map's name is taken as typed.
  if (option == "MAP" || option == "RETRIES") {
    if (Argument(argIndex + 1).empty()) FailInvalidOption(argIndex);
    run.rescue = true;
    if (option == "MAP") {
      run.mapName = Argument(argIndex + 1);
    } else {
      run.currentArg = UpperCase(Argument(argIndex + 1), IsLeadByte);
      run.retries = NumericValue();
      if (run.retries < 0) FailRun(run.currentArg + " is not a valid count !");
    }
    return argIndex + 1;
  }
  char letter = option[0];
  if (letter != 'L' && letter != 'S' && letter != 'D') {
    FailInvalidOption(argIndex);
  }
  // From here on run.currentArg holds the value.
  int last = TakeValue(argIndex);
  if (letter == 'L') {
    run.copyLength = NumericValue();
  } else if (letter == 'S') {
    run.sourceOffset = OffsetValue();
  } else if (run.currentArg == "EOF") {
    run.appendAtEnd = true;
  } else {
    run.destOffset = OffsetValue();
  }
  return last;
}

}  // namespace ferrix
