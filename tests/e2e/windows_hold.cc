// Holds a file open for writing, for the end-to-end suite under Wine, as a
// file system holds its mounted volume: others may read and write it too.
//   windows_hold NAME MARKER
// opens NAME, creates the file MARKER, and waits until MARKER is gone, at
// most a minute; ends with 0, or with 1 when NAME cannot be opened.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE held = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE marker = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(marker);
  for (int waited = 0; waited < 600; ++waited) {
    if (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES) break;
    Sleep(100);
  }
  CloseHandle(held);
  return 0;
}
