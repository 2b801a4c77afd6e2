# The usage screen for the program file name $1, one line per output line,
# without line ends; shared by the end-to-end and the shipping suites and by
# the README.txt of the Windows zip. FERRIX_VERSION is the version that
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

