// The one record of a run, shared by every stage.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace ferrix {

// The largest single read or write.
inline constexpr int BlockSize = 16384;

struct RunState {
  // The argument under examination, upper-cased; for an option, its text
  // without the sign and then its value.
  std::string currentArg;
  // The two names, upper-cased: stored, shown in messages, and opened in
  // this form where the file system ignores case.
  std::string sourceName;
  std::string destName;
  // The names as typed, for file systems that tell case apart.
  std::string sourceTyped;
  std::string destTyped;
  std::int64_t sourceOffset = 0;
  // The copy job settles these two from the file sizes.
  std::int64_t copyLength = 0;
  std::int64_t destOffset = 0;
  bool appendAtEnd = false;
  bool seekEndFirst = false;
  bool debugPause = false;
  // Go on past unreadable sectors of the source.
  bool rescue = false;
  // Where the rescue keeps its state between runs, as typed; empty for none.
  std::string mapName;
  // Where the rescue draws its map as a page, as typed; empty for none.
  std::string mapViewName;
  // How many more times the rescue reads what is still unreadable.
  int retries = 0;
  // The sector size of the source as -sector gives it; 0 takes the one the
  // system names.
  int sectorSize = 0;
  // Leave what lies between bad sectors unscraped for a later run.
  bool noScrape = false;
  // Read the source from its end backward.
  bool reverse = false;
  // Stop the rescue once more bytes than this are unreadable; -1 for no
  // limit.
  std::int64_t maxBad = -1;
  // Stop the rescue once no read succeeded for this many seconds; 0 for no
  // limit.
  std::int64_t timeoutSeconds = 0;
  // Show the progress of the transfer on standard error.
  bool progress = false;
  // Read the written bytes back from the destination's medium and compare.
  bool verify = false;
  FileHandle sourceFile = NoFile;
  FileHandle destFile = NoFile;
};

extern RunState run;

// The buffer of the transfers that pass through the program.
extern unsigned char TransferBuffer[BlockSize];

// Every zero byte the program writes comes from here.
inline constexpr unsigned char kZeros[BlockSize] = {};

// Closes whichever of the two files is open, the source first, and marks
// each as closed so that no file is closed twice. What the closes report is
// of no interest here: the run ends with an error, or the copy job has
// checked the destination's close already.
void CloseRunFiles();

}  // namespace ferrix
