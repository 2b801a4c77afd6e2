# What both Windows toolchain files share; each sets FERRIX_MINGW_TARGET (the
# mingw-w64 target triplet) and CMAKE_SYSTEM_PROCESSOR before including it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_CXX_COMPILER ${FERRIX_MINGW_TARGET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${FERRIX_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# One file that runs without the compiler's runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# A Windows build has only the end-to-end suite, run under Wine, which needs
# CMAKE_CROSSCOMPILING_EMULATOR (a Wine loader) set; ./run-tests turns it on.
set(FERRIX_TESTS OFF CACHE BOOL "Build the tests")
