# Cross-builds ferrix.exe for 32-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# One file that runs without the compiler's runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# The unit tests need a GoogleTest built for Windows, which Debian lacks; the
# end-to-end suite runs the executable under Wine instead.
set(FERRIX_TESTS OFF CACHE BOOL "Build the tests")
