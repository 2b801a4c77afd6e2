#include "cmdline/options.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/numbers.h"
#include "cmdline/usage.h"
#include "platform/platform.h"
#include "platform/sector_size.h"
#include "run/console.h"
#include "run/end_run.h"
#include "run/run_state.h"
#include "text/upper_case.h"

namespace ferrix {
namespace {

// An attached value is cut to this many characters.
constexpr std::size_t kMaxAttachedValue = 99;

// How an option word meets its argument and where its value comes from.
enum class Takes {
  // A word compared whole; no value.
  kNothing,
  // A letter that begins the option text: the rest of the text is the
  // value, or the next argument, upper-cased, when the letter stands alone.
  kLetterValue,
  // A word compared whole; the next argument, upper-cased, is the value.
  kNextArgument,
  // A word compared whole; the next argument, as typed, is the value.
  kNextAsTyped,
};

// One word of the command line. The option's value, when it takes one, is
// in run.currentArg when `apply` runs.
struct OptionWord {
  // As users read it: lower case, with its sign. A word that begins with
  // "--" is typed whole with both dashes; the others take either sign, and
  // those of more than one letter also two dashes, GNU's long form.
  std::string_view word;
  Takes takes;
  void (*apply)();
  // How the help names the value, if the word takes one.
  std::string_view value_name;
  // The word's line in the help behind the usage screen; empty where the
  // usage screen itself tells of the word.
  std::string_view help;
};

[[noreturn]] void ShowUsageAndEnd() {
  ShowUsage();
  EndRun(0);
}

[[noreturn]] void ShowAllHelpAndEnd();

// Said on standard error when the value in hand is no number: where it came
// attached to a letter, the word was more likely a mistyped option.
std::string misread_note;

std::int64_t NumericValue() {
  std::int64_t value = ParseNumber(run.currentArg);
  if (value == -1) {
    FailRun(run.currentArg + " is not a numeric value !", misread_note);
  }
  return value;
}

// Offsets count from the start of a file; a negative one would silently
// land at the start instead of where the user asked.
std::int64_t OffsetValue() {
  std::int64_t value = NumericValue();
  if (value < 0) FailRun(run.currentArg + " is not a valid offset !");
  return value;
}

// The longest -timeout, in seconds: about a century.
constexpr std::int64_t kLongestTimeout = 3155760000;

// The whole words come first: "-seekeof" is that word, not -s with the value
// EEKEOF, while any other text that begins with L, S or D is a value option.
constexpr OptionWord kOptionWords[] = {
    {"-rescue", Takes::kNothing, [] { run.rescue = true; }, "",
     "go on past unreadable sectors and list what could not be read"},
    {"-map", Takes::kNextAsTyped,
     [] {
       if (run.currentArg.empty()) FailRun("-map needs a file name !");
       run.mapName = run.currentArg;
       run.rescue = true;
     },
     "FILE", "keep the rescue's state in FILE and resume from it"},
    {"-mapview", Takes::kNextAsTyped,
     [] {
       if (run.currentArg.empty()) FailRun("-mapview needs a file name !");
       run.mapViewName = run.currentArg;
       run.rescue = true;
     },
     "FILE",
     "draw the rescue's map as a web page in FILE; alone, that of -map"},
    {"-retries", Takes::kNextArgument,
     [] {
       std::int64_t value = NumericValue();
       if (value < 0 || value > INT_MAX) {
         FailRun(run.currentArg + " is not a valid retry count !");
       }
       run.retries = static_cast<int>(value);
       run.rescue = true;
     },
     "N", "read what the rescue could not read N more times (default 0)"},
    {"-sector", Takes::kNextArgument,
     [] {
       std::int64_t value = NumericValue();
       if (!IsSectorSize(value)) {
         FailRun(run.currentArg + " is not a valid sector size !");
       }
       run.sectorSize = static_cast<int>(value);
       run.rescue = true;
     },
     "N", "read the source in sectors of N bytes (512, 1024 ... 1048576)"},
    {"-noscrape", Takes::kNothing,
     [] {
       run.noScrape = true;
       run.rescue = true;
     },
     "", "stop the rescue after trimming; scrape in a later run"},
    {"-reverse", Takes::kNothing,
     [] {
       run.reverse = true;
       run.rescue = true;
     },
     "", "read the source from its end backward"},
    {"-maxbad", Takes::kNextArgument,
     [] {
       std::int64_t value = NumericValue();
       if (value < 0) FailRun(run.currentArg + " is not a valid byte count !");
       run.maxBad = value;
       run.rescue = true;
     },
     "SIZE", "stop the rescue once more than SIZE bytes are unreadable"},
    {"-timeout", Takes::kNextArgument,
     [] {
       std::int64_t value = NumericValue();
       // Up to a century: the steady clock counts nanoseconds in 64 bits.
       if (value < 1 || value > kLongestTimeout) {
         FailRun(run.currentArg + " is not a valid time !");
       }
       run.timeoutSeconds = value;
       run.rescue = true;
     },
     "SECONDS", "stop the rescue when no read succeeds for SECONDS"},
    {"-progress", Takes::kNothing, [] { run.progress = true; }, "",
     "show the progress of the copy on standard error"},
    {"-verify", Takes::kNothing, [] { run.verify = true; }, "",
     "read the written bytes back from the medium and compare them"},
    {"-debug", Takes::kNothing, [] { run.debugPause = true; }, "",
     "wait for Enter before the program ends"},
    {"-seekeof", Takes::kNothing, [] { run.seekEndFirst = true; }, "", ""},
    {"-?", Takes::kNothing, ShowUsageAndEnd, "", "show the usage screen"},
    {"-h", Takes::kNothing, ShowUsageAndEnd, "", "show the usage screen"},
    {"-help", Takes::kNothing, ShowUsageAndEnd, "", "show the usage screen"},
    {"--help", Takes::kNothing, ShowAllHelpAndEnd, "",
     "show the usage screen and these lines"},
    {"--version", Takes::kNothing,
     [] {
       ShowBanner();
       EndRun(0);
     },
     "", "show the program's name and version"},
    {"-s", Takes::kLetterValue, [] { run.sourceOffset = OffsetValue(); }, "",
     ""},
    {"-l", Takes::kLetterValue, [] { run.copyLength = NumericValue(); }, "",
     ""},
    {"-d", Takes::kLetterValue,
     [] {
       if (run.currentArg == "EOF") {
         run.appendAtEnd = true;
       } else {
         run.destOffset = OffsetValue();
       }
     },
     "", ""},
};

// True when the upper-cased `text` is the lower-case `word`.
bool SameWord(std::string_view text, std::string_view word) {
  return text == UpperCase(std::string(word));
}

// True when the word is also taken behind two dashes: a whole word of more
// than one letter, unless the table holds that long form as a word of its
// own (--help, which is not -help).
bool HasLongForm(const OptionWord& option) {
  if (option.takes == Takes::kLetterValue || option.word.starts_with("--") ||
      option.word.size() <= 2) {
    return false;
  }
  for (const OptionWord& other : kOptionWords) {
    if (other.word.starts_with("--") && other.word.substr(1) == option.word) {
      return false;
    }
  }
  return true;
}

// True when the option's argument, upper-cased with its sign, is `option`.
bool Matches(const OptionWord& option, std::string_view argument) {
  if (option.word.starts_with("--")) return SameWord(argument, option.word);
  if (argument.starts_with("--")) {
    return HasLongForm(option) && SameWord(argument.substr(1), option.word);
  }
  std::string_view text = argument.substr(1);
  if (option.takes == Takes::kLetterValue) {
    return !text.empty() && SameWord(text.substr(0, 1), option.word.substr(1));
  }
  return SameWord(text, option.word.substr(1));
}

// Puts the option's value into run.currentArg and returns the index of the
// last argument consumed.
int TakeValue(const OptionWord& option, int argIndex) {
  switch (option.takes) {
    case Takes::kNothing:
      return argIndex;
    case Takes::kLetterValue:
      if (run.currentArg.size() > 2) {
        run.currentArg = run.currentArg.substr(2, kMaxAttachedValue);
        return argIndex;
      }
      [[fallthrough]];
    case Takes::kNextArgument:
      run.currentArg = UpperCase(Argument(argIndex + 1));
      return argIndex + 1;
    case Takes::kNextAsTyped:
      run.currentArg = Argument(argIndex + 1);
      return argIndex + 1;
  }
  return argIndex;
}

void ShowAllHelpAndEnd() {
  ShowUsage();
  PrintLine("");
  // Words that share their line of help share one line.
  std::string words;
  for (std::size_t i = 0; i < std::size(kOptionWords); ++i) {
    const OptionWord& option = kOptionWords[i];
    if (option.help.empty()) continue;
    if (!words.empty()) words += ", ";
    words.append(option.word);
    if (!option.value_name.empty()) words.append(" ").append(option.value_name);
    if (i + 1 < std::size(kOptionWords) &&
        kOptionWords[i + 1].help == option.help) {
      continue;
    }
    PrintLine("  ", words + ": ", option.help);
    words.clear();
  }
  PrintLine(
      "  Words of more than one letter also take two dashes (--verify, "
      "--map FILE)");
  PrintLine("  Exit code 0: the copy completed, or help was shown");
  PrintLine(
      "  Exit code 1: an error, told in a line that begins with *** ERROR:");
  EndRun(0);
}

// The number of characters to insert, delete or replace to turn `a` into
// `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string NearestOptionWord(std::string_view typed) {
  std::string text;
  for (char c : typed) text += c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  if (text.starts_with("/")) text[0] = '-';
  std::string nearest;
  std::size_t best = std::string::npos;
  auto consider = [&](std::string word) {
    std::size_t distance = EditDistance(text, word);
    if (distance < best) {
      best = distance;
      nearest = std::move(word);
    }
  };
  for (const OptionWord& option : kOptionWords) {
    consider(std::string(option.word));
    if (HasLongForm(option)) consider(std::string("-").append(option.word));
  }
  // Fewer edits than the word has letters, or it is a guess at random.
  std::size_t letters = text.find_first_not_of('-');
  if (letters == std::string::npos || best >= text.size() - letters) return {};
  return nearest;
}

int ConsumeOption(int argIndex) {
  for (const OptionWord& option : kOptionWords) {
    if (!Matches(option, run.currentArg)) continue;
    misread_note.clear();
    if (option.takes == Takes::kLetterValue && run.currentArg.size() > 2) {
      std::string typed = Argument(argIndex);
      misread_note.append("\"").append(typed).append("\" was read as ");
      misread_note.append(typed, 0, 2).append(" with the value \"");
      misread_note.append(typed, 2, kMaxAttachedValue);
      misread_note.append("\"; --help lists the options");
    }
    int last = TakeValue(option, argIndex);
    option.apply();
    return last;
  }
  std::string typed = Argument(argIndex);
  std::string note = "\"" + typed + "\" is no option";
  std::string nearest = NearestOptionWord(typed);
  if (!nearest.empty()) note.append("; the nearest is ").append(nearest);
  FailRun(typed + " is not a valid option !",
          note.append("; --help lists the options"));
}

}  // namespace ferrix
