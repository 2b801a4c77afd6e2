# The usage screen for the program file name $1, one line per output line,
# without line ends; shared by the end-to-end and the shipping suites.
# FERRIX_VERSION is the version that
# project() in CMakeLists.txt names; the test runs of CMake set it.
usage_lines() {
  printf '%s\n' \
    "FERRIX ${FERRIX_VERSION:?FERRIX_VERSION must name the version of the program} (C) the FERRIX developers" \
    "" \
    "USAGE: $1 sourcefile destinationfile [-s <sourceoffset>]" \
    "            [-l <length>] [-d <destoffset>] [-deof] [-seekeof]" \
    "" \
    " Copies <length> bytes from source file to destination file from <offsets>." \
    "  -deof: append to end of file of destination file" \
    "  -l1 is same as -l 1" \
    "  -seekeof: seeks first to source eof then back (useful for broken CD files)" \
    "  Numeric values started with \$ or 0x will be treated as hexadecimal notation."
}


# What --help shows behind the usage screen, after one empty line.
more_help_lines() {
  printf '%s\n' \
    "  -rescue: go on past unreadable sectors and list what could not be read" \
    "  -map FILE: keep the rescue's state in FILE and resume from it" \
    "  -mapview FILE: draw the rescue's map as a web page in FILE; alone, that of -map" \
    "  -retries N: read what the rescue could not read N more times (default 0)" \
    "  -sector N: read the source in sectors of N bytes (512, 1024 ... 1048576)" \
    "  -noscrape: stop the rescue after trimming; scrape in a later run" \
    "  -reverse: read the source from its end backward" \
    "  -maxbad SIZE: stop the rescue once more than SIZE bytes are unreadable" \
    "  -timeout SECONDS: stop the rescue when no read succeeds for SECONDS" \
    "  -progress: show the progress of the copy on standard error" \
    "  -verify: read the written bytes back from the medium and compare them" \
    "  -debug: wait for Enter before the program ends" \
    "  -?, -h, -help: show the usage screen" \
    "  --help: show the usage screen and these lines" \
    "  --version: show the program's name and version" \
    "  Words of more than one letter also take two dashes (--verify, --map FILE)" \
    "  Exit code 0: the copy completed, or help was shown" \
    "  Exit code 1: an error, told in a line that begins with *** ERROR:"
}
