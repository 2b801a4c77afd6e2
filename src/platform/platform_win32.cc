// The Win32 backend of the platform layer.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/windows_command_line.h"
#include "platform/platform.h"
#include "text/upper_case.h"
#include "platform/windows_error_text.h"

// The linker places this symbol at the start of the program's image.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ferrix {
namespace {

// A write that takes nothing without naming a reason is the runtime's
// classic full disk, and reports this code.
constexpr int kDiskFull = 101;

// StartPlatform runs before the program's failure handling, so it must not
// allocate: the command line is split on first use, and the program's path
// is kept as the system gives it.
char program_path[MAX_PATH] = "ferrix.exe";
HANDLE standard_output = INVALID_HANDLE_VALUE;
HANDLE standard_input = INVALID_HANDLE_VALUE;

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle AsFile(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? NoFile
                                        : reinterpret_cast<FileHandle>(handle);
}

// The names arrive as typed; the program opens and creates them upper-cased,
// so that a created file carries the name its messages show.
FileHandle Open(const std::string& name, DWORD access, DWORD sharing,
                DWORD disposition) {
  return AsFile(CreateFileA(UpperCase(name).c_str(), access, sharing, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Everything after the last '\' or ':' of the path. Under a double-byte
// code page such a byte may be the second half of a character; the walk
// steps over whole characters so that it never cuts there.
std::string_view FileNamePart(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
      ++i;
    } else if (path[i] == '\\' || path[i] == ':') {
      start = i + 1;
    }
  }
  return path.substr(start);
}

// A handle that GetStdHandle gives for a stream the process lacks.
bool Missing(HANDLE handle) {
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

}  // namespace

void StartPlatform(int, char**) {
  DWORD length = GetModuleFileNameA(nullptr, program_path, sizeof program_path);
  if (length == 0 || length == sizeof program_path) {
    lstrcpynA(program_path, "ferrix.exe", sizeof program_path);
  }
}

std::string Argument(int index) {
  static const std::vector<std::string> arguments =
      SplitCommandLine(GetCommandLineA());
  return index >= 0 && static_cast<std::size_t>(index) < arguments.size()
             ? arguments[index]
             : std::string();
}

std::string_view ProgramFileName() { return FileNamePart(program_path); }

std::uintptr_t ProgramLoadAddress() {
  return reinterpret_cast<std::uintptr_t>(&__ImageBase);
}

FileHandle OpenForReading(const std::string& name) {
  return Open(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

bool FileExists(const std::string& name) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(UpperCase(name).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

FileHandle OpenForWriting(const std::string& name) {
  return Open(name, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
}

FileHandle CreateForWriting(const std::string& name) {
  FileHandle file = Open(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  // A file that appeared since the existence test is opened as it stands;
  // replacing it would truncate it.
  if (file == NoFile && GetLastError() == ERROR_FILE_EXISTS) {
    return OpenForWriting(name);
  }
  return file;
}

std::int64_t FileSizeOf(FileHandle file) {
  LARGE_INTEGER size;
  return GetFileSizeEx(AsHandle(file), &size) ? size.QuadPart : -1;
}

void PositionFile(FileHandle file, std::int64_t position) {
  // Windows itself refuses a negative position and leaves the pointer.
  LARGE_INTEGER distance;
  distance.QuadPart = position;
  SetFilePointerEx(AsHandle(file), distance, nullptr, FILE_BEGIN);
}

int ReadBlock(FileHandle file, void* buffer, int count) {
  DWORD done = 0;
  if (!ReadFile(AsHandle(file), buffer, count, &done, nullptr)) return -1;
  return static_cast<int>(done);
}

int WriteBlock(FileHandle file, const void* buffer, int count) {
  const char* data = static_cast<const char*>(buffer);
  DWORD left = count;
  while (left > 0) {
    DWORD done = 0;
    if (!WriteFile(AsHandle(file), data, left, &done, nullptr) || done == 0) {
      return -1;
    }
    data += done;
    left -= done;
  }
  return count;
}

bool SameFile(FileHandle a, FileHandle b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return GetFileInformationByHandle(AsHandle(a), &first) &&
         GetFileInformationByHandle(AsHandle(b), &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

void CloseFile(FileHandle file) { CloseHandle(AsHandle(file)); }

int OpenStandardOutput(bool* is_character_device) {
  standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (Missing(standard_output)) return kStdoutUnusable;
  *is_character_device = GetFileType(standard_output) == FILE_TYPE_CHAR;
  return 0;
}

int WriteStandardOutput(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD done = 0;
    if (!WriteFile(standard_output, data, static_cast<DWORD>(size), &done,
                   nullptr)) {
      return static_cast<int>(GetLastError());
    }
    if (done == 0) return kDiskFull;
    data += done;
    size -= done;
  }
  return 0;
}

int OpenStandardInput() {
  standard_input = GetStdHandle(STD_INPUT_HANDLE);
  return Missing(standard_input) ? kStdinUnusable : 0;
}

int ReadStandardInput(char* byte, bool* got) {
  DWORD done = 0;
  *got = false;
  if (!ReadFile(standard_input, byte, 1, &done, nullptr)) {
    DWORD code = GetLastError();
    // The writer of a pipe has closed it: that is the end of input.
    return code == ERROR_BROKEN_PIPE ? 0 : static_cast<int>(code);
  }
  *got = done == 1;
  return 0;
}

void UnreadStandardInput() {
  SetFilePointer(standard_input, -1, nullptr, FILE_CURRENT);
}

std::string ConsoleErrorText(int code) { return WindowsErrorText(code); }

void EndProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace ferrix
