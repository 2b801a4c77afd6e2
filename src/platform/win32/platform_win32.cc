// The Win32 backend of the platform layer.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/block_transfer.h"
#include "platform/console_error_text.h"
#include "platform/platform.h"
#include "platform/stop_requests.h"
#include "platform/win32/console_text_win32.h"
#include "platform/win32/device_sectors_win32.h"
#include "platform/windows_command_line.h"
#include "platform/windows_extents.h"
#include "platform/windows_identity.h"
#include "platform/windows_long_path.h"
#include "platform/windows_wide_text.h"
#include "text/upper_case.h"

// The linker places this symbol at the start of the program's image.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ferrix {
namespace {

// StartPlatform runs before the program's failure handling, so it must not
// allocate: the command line is split on first use, and the program's path
// is kept as the program's text as it is taken, at most three bytes a unit.
char program_path[3 * MAX_PATH] = "ferrix.exe";
TextStream standard_output;
HANDLE standard_input = INVALID_HANDLE_VALUE;

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle AsFile(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? NoFile
                                        : reinterpret_cast<FileHandle>(handle);
}

// The name as the wide entry points take it. A path too long for them as
// it is gets the extended form of its full path, which they open at any
// length; the system makes it whole first, as it would have, so that it
// names the same file. A name it cannot make whole stays, and fails as it
// would have.
std::wstring SystemName(const std::string& name) {
  std::wstring wide = WideFromText(name);
  if (wide.size() < kLongPath || HasNameSpacePrefix(std::wstring_view(wide))) {
    return wide;
  }
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  DWORD length =
      size == 0 ? 0
                : GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return wide;
  full.resize(length);
  std::u16string extended = ExtendedPath(std::u16string_view(
      reinterpret_cast<const char16_t*>(full.data()), full.size()));
  return std::wstring(extended.begin(), extended.end());
}

// The names arrive as typed; the program opens and creates them upper-cased,
// so that a created file carries the name its messages show.
std::wstring UpperName(const std::string& name) {
  return SystemName(UpperCase(name));
}

FileHandle Open(const std::string& name, DWORD access, DWORD sharing,
                DWORD disposition) {
  return AsFile(CreateFileW(UpperName(name).c_str(), access, sharing, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Everything after the last '\\' or ':' of the path; no byte of a character
// beyond ASCII is either.
std::string_view FileNamePart(std::string_view path) {
  std::size_t last = path.find_last_of("\\:");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

// The command line is split as the system holds it, in wide characters, so
// that only a real double quote or separator can delimit an argument, and
// each argument keeps every character, whatever the code page holds.
std::vector<std::string> SplitOwnCommandLine() {
  std::vector<std::string> arguments;
  for (const std::wstring& item :
       SplitCommandLine(std::wstring_view(GetCommandLineW()))) {
    arguments.push_back(TextFromWide(item));
  }
  return arguments;
}

// A handle that GetStdHandle gives for a stream the process lacks.
bool Missing(HANDLE handle) {
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

// Only a drive opened as a device answers; a file on it does not.
bool DriveGeometry(FileHandle file, DISK_GEOMETRY* geometry) {
  DWORD size = 0;
  return DeviceIoControl(AsHandle(file), IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr,
                         0, geometry, sizeof *geometry, &size, nullptr);
}

// Only a file in a file system has an identity: a drive opened as a device
// has none, also where its driver answers no question about it, as Wine's.
// A named pipe, \\HOST\pipe\NAME. Opened by name, even for no access, it
// connects to one of its server's instances, which is then spent: its
// server takes the connection for the client it waits for. So it is
// never opened to learn what it is.
bool IsPipeName(std::string_view name) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (name.size() < 3 || !separator(name[0]) || !separator(name[1])) {
    return false;
  }
  std::size_t host_end = name.find_first_of("\\/", 2);
  if (host_end == std::string_view::npos) return false;
  std::string_view rest = name.substr(host_end + 1);
  if (rest.size() < 5 || !separator(rest[4])) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if ((rest[i] | 0x20) != "pipe"[i]) return false;
  }
  return true;
}

bool IsDeviceWithoutAnswers(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION identity;
  return GetFileType(handle) == FILE_TYPE_DISK &&
         !GetFileInformationByHandle(handle, &identity);
}

}  // namespace

void StartPlatform(int, char**) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  std::size_t made =
      length == 0 || length == MAX_PATH
          ? 0
          : NarrowFromWideInto(
                std::u16string_view(reinterpret_cast<char16_t*>(path), length),
                program_path, sizeof program_path - 1);
  if (made == 0) {
    lstrcpynA(program_path, "ferrix.exe", sizeof program_path);
  } else {
    program_path[made] = '\0';
  }
}

std::string Argument(int index) {
  static const std::vector<std::string> arguments = SplitOwnCommandLine();
  return index >= 0 && static_cast<std::size_t>(index) < arguments.size()
             ? arguments[index]
             : std::string();
}

// An absolute path begins with a drive or a backslash here; a '/' begins an
// option wherever it stands.
bool AbsolutePathsBeginWithSlash() { return false; }

// The text goes out through the wide characters, which show what could
// steer the console as '?' (console_text_win32.h).
HighBytes ConsoleHighBytes() { return HighBytes::kConvertedByBackend; }

std::string_view ProgramFileName() { return FileNamePart(program_path); }

std::uintptr_t ProgramLoadAddress() {
  return reinterpret_cast<std::uintptr_t>(&__ImageBase);
}

FileHandle OpenForReading(const std::string& name) {
  FileHandle file = Open(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // A mounted volume is held open for writing by its file system, so its
  // device opens only for a reader that lets writers share it. A file that
  // is held for writing stays refused.
  if (file == NoFile && GetLastError() == ERROR_SHARING_VIOLATION) {
    file = Open(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                OPEN_EXISTING);
    if (file != NoFile && !IsDevice(file)) {
      CloseHandle(AsHandle(file));
      SetLastError(ERROR_SHARING_VIOLATION);
      return NoFile;
    }
  }
  return WithSectorAccess(file);
}

std::size_t NameSpacePrefixLength(const std::string& name) {
  return HasNameSpacePrefix(std::string_view(name)) ? 4 : 0;
}

bool FileExists(const std::string& name) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(UpperName(name).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

FileHandle OpenForWriting(const std::string& name) {
  return WithSectorAccess(
      Open(name, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
}

FileHandle CreateForWriting(const std::string& name) {
  FileHandle file = Open(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  // A file that appeared since the existence test is opened as it stands;
  // replacing it would truncate it.
  if (file == NoFile && GetLastError() == ERROR_FILE_EXISTS) {
    return OpenForWriting(name);
  }
  // Windows opens a device whatever the disposition says.
  return WithSectorAccess(file);
}

std::int64_t FileSizeOf(FileHandle file) {
  HANDLE handle = AsHandle(file);
  // A pipe or a character device is a stream with nothing in it to keep or
  // to skip: empty, as POSIX shows a FIFO.
  if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
  // A disk or drive opened as a device shows a file size of 0; its size is
  // its length, or failing that what its geometry adds up to.
  DWORD done = 0;
  GET_LENGTH_INFORMATION length;
  if (DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length,
                      sizeof length, &done, nullptr)) {
    return length.Length.QuadPart;
  }
  DISK_GEOMETRY geometry;
  if (DriveGeometry(file, &geometry)) {
    return geometry.Cylinders.QuadPart * geometry.TracksPerCylinder *
           geometry.SectorsPerTrack * geometry.BytesPerSector;
  }
  // A device that tells neither has a size nobody knows, whatever its file
  // size of 0 says.
  LARGE_INTEGER size;
  if (IsDeviceWithoutAnswers(handle) || !GetFileSizeEx(handle, &size)) {
    return -1;
  }
  return size.QuadPart;
}

bool PositionFile(FileHandle file, std::int64_t position) {
  // Windows itself refuses a negative position and leaves the pointer.
  LARGE_INTEGER distance;
  distance.QuadPart = position;
  return SetFilePointerEx(AsHandle(file), distance, nullptr, FILE_BEGIN) !=
         FALSE;
}

int ReadBlock(FileHandle file, void* buffer, int count) {
  if (IsSectorDevice(file)) return ReadDeviceBlock(file, buffer, count);
  DWORD done = 0;
  if (!ReadFile(AsHandle(file), buffer, count, &done, nullptr)) return -1;
  return static_cast<int>(done);
}

int ReadBlockAt(FileHandle file, void* buffer, int count,
                std::int64_t position) {
  if (IsSectorDevice(file)) {
    return ReadDeviceBlockAt(file, buffer, count, position);
  }
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD done = 0;
  if (!ReadFile(AsHandle(file), buffer, count, &done, &at)) {
    // A read at an explicit position reports the end of the file as an
    // error of its own; an unbuffered read that is not aligned as the
    // volume wants is refused as a bad parameter.
    DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF) return 0;
    return code == ERROR_INVALID_PARAMETER ? kReadRefused : -1;
  }
  return static_cast<int>(done);
}

int SectorSizeOf(FileHandle file) {
  SectorAnswers answers;
  DISK_GEOMETRY geometry;
  answers.device = DriveGeometry(file, &geometry);
  if (answers.device) answers.device_sector = geometry.BytesPerSector;
  return DecideSectorSize(answers);
}

FileHandle OpenDirectReads(FileHandle file) {
  // The new handle must let the file's own handles go on as they were
  // opened: reading a source, and writing a destination that -verify
  // reads back. It grants no more than they do: the source's handle still
  // keeps writers out.
  return AsFile(ReOpenFile(AsHandle(file), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE,
                           FILE_FLAG_NO_BUFFERING));
}

FileHandle OpenReadBack(FileHandle file) {
  HANDLE handle = AsHandle(file);
  if (GetFileType(handle) != FILE_TYPE_DISK) return NoFile;
  HANDLE again =
      ReOpenFile(handle, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
  if (again != INVALID_HANDLE_VALUE) return WithSectorAccess(AsFile(again));
  // A file that the run created is held without sharing, even against a
  // second handle of its own; its handle may read, and a copy of it does.
  HANDLE copy = INVALID_HANDLE_VALUE;
  HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, handle, process, &copy, GENERIC_READ, FALSE,
                       0)) {
    return NoFile;
  }
  return WithSectorAccess(AsFile(copy));
}

// Windows drops no pages on request; only a handle opened without
// buffering reads around the cache.
bool DropCachedPages(FileHandle) { return false; }

// Windows has no read that stops short of the medium.
int ReadCachedAt(FileHandle, void*, int, std::int64_t) { return 0; }

// Windows takes the hint only when a file is opened, and its read-ahead
// does not outlast a failed read; there is nothing to tell it here.
void AdviseScatteredReads(FileHandle) {}

bool CanPosition(FileHandle file) {
  return GetFileType(AsHandle(file)) == FILE_TYPE_DISK;
}

namespace {

volatile LONG stop_requested = 0;
std::atomic<void (*)()> at_once_action{nullptr};
// Each request comes on a thread of its own; they are taken one at a time.
CRITICAL_SECTION taking;
StopRequests requests;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  EnterCriticalSection(&taking);
  StopRequests::Taken taken = requests.Take(StopRequests::Clock::now());
  LeaveCriticalSection(&taking);
  if (taken == StopRequests::Taken::kAtOnce) at_once_action.load()();
  if (taken == StopRequests::Taken::kStop) {
    InterlockedExchange(&stop_requested, 1);
  }
  // The process ends as soon as this returns from a closing console; the
  // run gets the few seconds the system grants to stop and report.
  if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
  return TRUE;
}

// A name beside `name` that is new each time it is asked for.
std::string TemporaryName(const std::string& name) {
  static unsigned counter = 0;
  unsigned value = GetCurrentProcessId() * 2654435761u ^
                   GetTickCount() * 40503u ^ (++counter * 2246822519u);
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i, value >>= 5) suffix += kDigits[value & 31];
  return name + suffix;
}

}  // namespace

void CatchStopRequests(void (*at_once)()) {
  at_once_action = at_once;
  // A handler added twice would be called twice for each request.
  static bool catching = false;
  if (catching) return;
  catching = true;
  InitializeCriticalSection(&taking);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() { return stop_requested != 0; }

bool SystemStopEndsSilently() { return true; }

// The codes by which the system says that nothing goes by a name: no file,
// no folder on its way, no drive, no host or share.
bool NotFound(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

FileHandle OpenRegularFile(const std::string& name, EntryKind* kind) {
  std::wstring system_name = SystemName(name);
  DWORD attributes = GetFileAttributesW(system_name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *kind = NotFound(GetLastError()) ? EntryKind::kMissing : EntryKind::kOther;
    return NoFile;
  }
  *kind = EntryKind::kOther;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NoFile;
  // Devices (NUL, CON, COM1, a drive) and pipes answer to a name too; what
  // they are shows only once opened, which waits for none of them.
  HANDLE file = CreateFileW(system_name.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return NoFile;
  if (GetFileType(file) != FILE_TYPE_DISK || IsDevice(AsFile(file))) {
    CloseHandle(file);
    return NoFile;
  }
  *kind = EntryKind::kRegular;
  return AsFile(file);
}

bool ReplaceFileContents(const std::string& name, std::string_view contents) {
  // A name of its own, made new: a file or link that someone put under a
  // name known in advance, or a file the user named so, is never opened,
  // truncated or removed. CREATE_NEW fails on any entry of that name, a
  // link included, and the name is drawn again.
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < 100 && file == INVALID_HANDLE_VALUE; ++tries) {
    temporary = SystemName(TemporaryName(name));
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = WriteBlock(AsFile(file), contents.data(),
                            static_cast<int>(contents.size())) ==
                     static_cast<int>(contents.size()) &&
                 FlushFileBuffers(file);
  written = CloseHandle(file) && written;
  if (!written ||
      !MoveFileExW(temporary.c_str(), SystemName(name).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

int WriteBlockAt(FileHandle file, const void* buffer, int count,
                 std::int64_t position) {
  if (position < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return -1;
  }
  if (IsSectorDevice(file)) {
    return WriteDeviceBlockAt(file, buffer, count, position);
  }
  const char* data = static_cast<const char*>(buffer);
  for (int done = 0; done < count;) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(position + done);
    at.OffsetHigh = static_cast<DWORD>((position + done) >> 32);
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(file), data + done, count - done, &wrote, &at) ||
        wrote == 0) {
      return -1;
    }
    done += static_cast<int>(wrote);
  }
  return count;
}

int WriteBlock(FileHandle file, const void* buffer, int count) {
  if (IsSectorDevice(file)) return WriteDeviceBlock(file, buffer, count);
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

namespace {

// Block cloning's call and the volume's flag for it, which mingw-w64's
// headers lack; their values are those the Windows documentation gives.
constexpr DWORD kFsctlDuplicateExtentsToFile =
    CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 209, METHOD_BUFFERED, FILE_WRITE_DATA);
constexpr DWORD kFsctlGetIntegrityInformation =
    CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 159, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD kFileSupportsBlockRefcounting = 0x08000000;

struct DuplicateExtentsData {
  HANDLE file_handle;
  LARGE_INTEGER source_file_offset;
  LARGE_INTEGER target_file_offset;
  LARGE_INTEGER byte_count;
};

struct IntegrityInformation {
  WORD checksum_algorithm;
  WORD reserved;
  DWORD flags;
  DWORD checksum_chunk_size_in_bytes;
  DWORD cluster_size_in_bytes;
};

// A file on a disk, not a disk opened as a device, a pipe or a console.
bool IsDiskFile(FileHandle file) {
  return GetFileType(AsHandle(file)) == FILE_TYPE_DISK && !IsDevice(file);
}

std::int64_t FilePosition(HANDLE handle) {
  LARGE_INTEGER zero{}, position{};
  return SetFilePointerEx(handle, zero, &position, FILE_CURRENT)
             ? position.QuadPart
             : -1;
}

// The serial number of the volume that holds the file and whether it shares
// blocks between files. Asked for by name, as older systems lack the call.
bool VolumeOf(HANDLE file, DWORD* serial, bool* clones) {
  using Query = BOOL(WINAPI*)(HANDLE, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD,
                              LPWSTR, DWORD);
  static const auto query =
      reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(
          GetModuleHandleA("kernel32.dll"), "GetVolumeInformationByHandleW")));
  DWORD flags = 0;
  if (query == nullptr ||
      !query(file, nullptr, 0, serial, nullptr, &flags, nullptr, 0)) {
    return false;
  }
  *clones = (flags & kFileSupportsBlockRefcounting) != 0;
  return true;
}

// What the system answers about cloning `count` bytes from where `from`
// stands to where `to` stands. Only files on one volume that clones are
// asked for the rest.
CloneAnswers AskAboutCloning(FileHandle from, FileHandle to,
                             std::int64_t count) {
  CloneAnswers answers;
  answers.count = count;
  DWORD from_volume = 0, to_volume = 0;
  bool from_clones = false;
  if (!IsDiskFile(from) || !IsDiskFile(to) ||
      !VolumeOf(AsHandle(from), &from_volume, &from_clones) ||
      !VolumeOf(AsHandle(to), &to_volume, &answers.volume_clones)) {
    return answers;
  }
  answers.same_volume = from_volume == to_volume;
  if (!answers.same_volume || !answers.volume_clones) return answers;
  IntegrityInformation integrity{};
  DWORD done = 0;
  LARGE_INTEGER size{};
  if (DeviceIoControl(AsHandle(to), kFsctlGetIntegrityInformation, nullptr, 0,
                      &integrity, sizeof integrity, &done, nullptr)) {
    answers.cluster_size = integrity.cluster_size_in_bytes;
  }
  answers.source_position = FilePosition(AsHandle(from));
  answers.dest_position = FilePosition(AsHandle(to));
  if (answers.source_position < 0 || answers.dest_position < 0 ||
      !GetFileSizeEx(AsHandle(from), &size)) {
    answers.cluster_size = 0;
  }
  answers.source_size = size.QuadPart;
  return answers;
}

// Clones `count` bytes, whole clusters, from where `from` stands to where
// `to` stands, and moves both behind what was cloned. The destination must
// reach over the range first, so it is grown where it is shorter, and cut
// back when the system refuses the clone. Returns the bytes cloned; a
// refusal leaves the rest to the copy.
std::int64_t CloneBlocks(FileHandle from, FileHandle to, std::int64_t count) {
  HANDLE source = AsHandle(from), dest = AsHandle(to);
  std::int64_t cloned = 0;
  while (cloned < count) {
    std::int64_t step = std::min(count - cloned, kMaxCloneCall);
    DuplicateExtentsData data{};
    data.file_handle = source;
    data.source_file_offset.QuadPart = FilePosition(source);
    data.target_file_offset.QuadPart = FilePosition(dest);
    data.byte_count.QuadPart = step;
    std::int64_t reach = data.target_file_offset.QuadPart + step;
    LARGE_INTEGER old_size{};
    if (!GetFileSizeEx(dest, &old_size)) break;
    bool grown = old_size.QuadPart < reach;
    if (grown && !(PositionFile(to, reach) && SetEndOfFile(dest))) {
      PositionFile(to, data.target_file_offset.QuadPart);
      break;
    }
    DWORD done = 0;
    bool ok = DeviceIoControl(dest, kFsctlDuplicateExtentsToFile, &data,
                              sizeof data, nullptr, 0, &done, nullptr);
    if (!ok && grown) {
      PositionFile(to, old_size.QuadPart);
      SetEndOfFile(dest);
    }
    PositionFile(to, data.target_file_offset.QuadPart + (ok ? step : 0));
    PositionFile(from, data.source_file_offset.QuadPart + (ok ? step : 0));
    if (!ok) break;
    cloned += step;
  }
  return cloned;
}

bool IsSparse(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
}

}  // namespace

// Where both files lie on a volume that shares blocks, the whole clusters
// between the cluster boundaries are cloned and the bytes before and after
// them copied; every refusal of the clone leaves its bytes to the copy.
TransferResult TransferBytes(FileHandle from, FileHandle to, std::int64_t count,
                             void* buffer, int buffer_size) {
  ClonePlan plan = PlanClone(AskAboutCloning(from, to, count));
  if (plan.middle == 0) {
    return TransferByBlocks(from, to, count, buffer, buffer_size);
  }
  TransferResult result =
      TransferByBlocks(from, to, plan.head, buffer, buffer_size);
  if (result.fault != TransferFault::kNone || result.moved < plan.head) {
    return result;
  }
  result.moved += CloneBlocks(from, to, plan.middle);
  TransferResult rest =
      TransferByBlocks(from, to, count - result.moved, buffer, buffer_size);
  rest.moved += result.moved;
  return rest;
}

bool MayShareBlocks(FileHandle from, FileHandle to) {
  CloneAnswers answers = AskAboutCloning(from, to, 0);
  return answers.same_volume && answers.volume_clones;
}

// The allocated ranges come from the file system; where it keeps none or
// refuses the question (FAT, a pipe, a device, Wine), everything is read,
// and a read that fails reports the failure.
DataStretch FindData(FileHandle file, std::int64_t position, std::int64_t end) {
  LARGE_INTEGER size{};
  if (!IsDiskFile(file) || !GetFileSizeEx(AsHandle(file), &size)) {
    return {position, end, false};
  }
  std::int64_t known_end = std::min(end, size.QuadPart);
  if (position >= known_end) {
    return StretchFromAllocatedRange(position, end, size.QuadPart, nullptr);
  }
  FILE_ALLOCATED_RANGE_BUFFER query{}, first{};
  query.FileOffset.QuadPart = position;
  query.Length.QuadPart = known_end - position;
  DWORD done = 0;
  // One range is all that is asked for; more of them is ERROR_MORE_DATA.
  if (!DeviceIoControl(AsHandle(file), FSCTL_QUERY_ALLOCATED_RANGES, &query,
                       sizeof query, &first, sizeof first, &done, nullptr) &&
      GetLastError() != ERROR_MORE_DATA) {
    return {position, end, false};
  }
  AllocatedRange range{first.FileOffset.QuadPart, first.Length.QuadPart};
  return StretchFromAllocatedRange(position, end, size.QuadPart,
                                   done >= sizeof first ? &range : nullptr);
}

// A sparse file gives the clusters of zeroed bytes back; any other file, or
// a refusal, has the zero bytes written.
bool ZeroBytes(FileHandle file, std::int64_t position, std::int64_t length,
               const void* zeros, int zeros_size) {
  if (IsDiskFile(file) && IsSparse(AsHandle(file))) {
    FILE_ZERO_DATA_INFORMATION zero{};
    zero.FileOffset.QuadPart = position;
    zero.BeyondFinalZero.QuadPart = position + length;
    DWORD done = 0;
    if (DeviceIoControl(AsHandle(file), FSCTL_SET_ZERO_DATA, &zero, sizeof zero,
                        nullptr, 0, &done, nullptr)) {
      return PositionFile(file, position + length);
    }
  }
  PositionFile(file, position);
  return WriteZeroBlocks(file, length, zeros, zeros_size);
}

// A file grows by its end alone: a sparse one by a hole, another by clusters
// that the file system allocates without writing them. A full disk or a
// file too large is the destination's own failure; a file system that
// cannot grow a file so gets the bytes.
bool AppendZeros(FileHandle file, std::int64_t size, std::int64_t length,
                 const void* zeros, int zeros_size) {
  if (IsDiskFile(file)) {
    if (PositionFile(file, size + length) && SetEndOfFile(AsHandle(file))) {
      return true;
    }
    DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
        error == ERROR_FILE_TOO_LARGE) {
      return false;
    }
  }
  PositionFile(file, size);
  return WriteZeroBlocks(file, length, zeros, zeros_size);
}

void AllowHoles(FileHandle file) {
  if (!IsDiskFile(file)) return;
  FILE_SET_SPARSE_BUFFER sparse{TRUE};
  DWORD done = 0;
  DeviceIoControl(AsHandle(file), FSCTL_SET_SPARSE, &sparse, sizeof sparse,
                  nullptr, 0, &done, nullptr);
}

bool SetFileSize(FileHandle file, std::int64_t size) {
  HANDLE handle = AsHandle(file);
  return GetFileType(handle) == FILE_TYPE_DISK && !IsDevice(file) &&
         PositionFile(file, size) && SetEndOfFile(handle) != FALSE;
}

namespace {

// What the system tells of a file in the class asked for. Asked for by
// name, as older systems lack the call.
bool FileInfo(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info,
              DWORD size) {
  using Query = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
  static const auto query =
      reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(
          GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx")));
  return query != nullptr && query(file, kind, info, size);
}

// The volume and the 128-bit number of a file, where the system tells them
// (Windows 8 on, and Wine).
bool FileId(HANDLE file, FILE_ID_INFO* id) {
  return FileInfo(file, FileIdInfo, id, sizeof *id);
}

// The final path name of the open file, or empty where the system does not
// tell it (Windows before Vista; under Wine, a handle that a Unix shell
// handed over, or a disk opened whole). Asked for by name, as older systems
// lack the call.
std::wstring FinalPath(HANDLE file) {
  using Query = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  static const auto query =
      reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(
          GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
  if (query == nullptr) return {};
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = query(file, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length >= path.size()) {
    path.resize(length);
    length = query(file, path.data(), static_cast<DWORD>(path.size()), 0);
  }
  path.resize(length < path.size() ? length : 0);
  return path;
}

FileAnswers AskAboutFile(HANDLE file) {
  FileAnswers answers;
  FILE_ID_INFO id;
  BY_HANDLE_FILE_INFORMATION info;
  if (FileId(file, &id)) {
    answers.has_id = true;
    answers.serial = id.VolumeSerialNumber;
    std::memcpy(answers.id, id.FileId.Identifier, sizeof answers.id);
  } else if (GetFileInformationByHandle(file, &info)) {
    answers.has_id = true;
    answers.serial = info.dwVolumeSerialNumber;
    std::memcpy(answers.id, &info.nFileIndexLow, sizeof info.nFileIndexLow);
    std::memcpy(answers.id + 4, &info.nFileIndexHigh,
                sizeof info.nFileIndexHigh);
  }
  answers.final_path = FinalPath(file);
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
  answers.has_details = FileInfo(file, FileBasicInfo, &basic, sizeof basic) &&
                        GetFileSizeEx(file, &size);
  if (answers.has_details) {
    answers.creation_time = basic.CreationTime.QuadPart;
    answers.size = size.QuadPart;
  }
  return answers;
}

// The disks that a drive covers: a volume's extents, or a disk opened
// whole, by its number. Wine answers the number of every drive, files
// included, alike (disk 1, partition 1), and the extents of none; a number
// counts only for a disk opened whole, as partition 0.
DriveAnswers AskAboutDrive(HANDLE drive) {
  DriveAnswers answers;
  constexpr DWORD kMostExtents = 32;
  union {
    VOLUME_DISK_EXTENTS volume;
    char room[sizeof(VOLUME_DISK_EXTENTS) + kMostExtents * sizeof(DISK_EXTENT)];
  } extents;
  STORAGE_DEVICE_NUMBER number;
  DWORD done = 0;
  if (DeviceIoControl(drive, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0,
                      &extents, sizeof extents, &done, nullptr)) {
    DWORD count = std::min(extents.volume.NumberOfDiskExtents, kMostExtents);
    for (DWORD i = 0; i < count; ++i) {
      const DISK_EXTENT& extent = extents.volume.Extents[i];
      answers.extents.push_back({extent.DiskNumber,
                                 extent.StartingOffset.QuadPart,
                                 extent.ExtentLength.QuadPart});
    }
  }
  if (answers.extents.empty() &&
      DeviceIoControl(drive, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0,
                      &number, sizeof number, &done, nullptr) &&
      number.DeviceType == FILE_DEVICE_DISK && number.PartitionNumber == 0) {
    answers.extents.push_back(
        {number.DeviceNumber, 0, std::numeric_limits<std::int64_t>::max()});
  }
  answers.final_path = FinalPath(drive);
  return answers;
}

}  // namespace

// A drive is one with another when they cover one stretch of a disk; a file
// is never one with a drive.
bool SameFile(FileHandle a, FileHandle b) {
  bool drive = IsDevice(a);
  if (drive != IsDevice(b)) return false;
  if (drive) {
    return SameDrive(AskAboutDrive(AsHandle(a)), AskAboutDrive(AsHandle(b)));
  }
  return SameFileAnswers(AskAboutFile(AsHandle(a)), AskAboutFile(AsHandle(b)));
}

bool NamesFile(const std::string& name, FileHandle file) {
  if (IsPipeName(name)) return false;
  // Opened for no access at all, the file is not held back by the sharing
  // of the handles already open on it.
  HANDLE named =
      CreateFileW(SystemName(name).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  bool same = SameFile(AsFile(named), file);
  CloseHandle(named);
  return same;
}

bool IsDevice(FileHandle file) {
  DISK_GEOMETRY geometry;
  return DriveGeometry(file, &geometry) ||
         IsDeviceWithoutAnswers(AsHandle(file));
}

bool SizeTellsEnd(FileHandle file) {
  return GetFileType(AsHandle(file)) == FILE_TYPE_DISK;
}

// A pipe would have to be peeked at in a loop; the reads find its end.
bool StreamHoldsMore(FileHandle) { return true; }

bool HoldsItsBytes(FileHandle file) { return SizeTellsEnd(file); }

bool SyncFile(FileHandle file) {
  // A pipe or a character device keeps nothing to put on a medium; a pipe
  // would wait here for its reader.
  return GetFileType(AsHandle(file)) != FILE_TYPE_DISK ||
         FlushFileBuffers(AsHandle(file));
}

// Windows writes a range out only while the caller waits (FlushFileBuffers,
// the whole file); its own write-back starts soon enough.
void StartWriteOut(FileHandle, std::int64_t, std::int64_t) {}

std::string FileIdentity(const std::string& name) {
  if (IsPipeName(name)) return {};
  HANDLE named =
      CreateFileW(UpperName(name).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return {};
  char text[80] = {};
  FILE_ID_INFO id;
  BY_HANDLE_FILE_INFORMATION info;
  if (FileId(named, &id)) {
    std::string hex;
    for (unsigned char byte : id.FileId.Identifier) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", byte);
      hex += digits;
    }
    std::snprintf(text, sizeof text, "file %s of volume %016llx", hex.c_str(),
                  static_cast<unsigned long long>(id.VolumeSerialNumber));
  } else if (GetFileInformationByHandle(named, &info)) {
    std::snprintf(text, sizeof text, "file %08lx%08lx of volume %08lx",
                  info.nFileIndexHigh, info.nFileIndexLow,
                  info.dwVolumeSerialNumber);
  }
  std::string identity = text;
  // A file deleted and made anew may get the number of the old one; the
  // time it was made tells the two apart.
  if (!identity.empty() && GetFileInformationByHandle(named, &info)) {
    identity += ", born " +
                std::to_string((static_cast<std::uint64_t>(
                                    info.ftCreationTime.dwHighDateTime)
                                << 32) |
                               info.ftCreationTime.dwLowDateTime);
  }
  CloseHandle(named);
  return identity;
}

std::string MachineName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size)
             ? TextFromWide(std::wstring_view(name, size))
             : "";
}

std::int64_t ModifiedSeconds(FileHandle file) {
  FILETIME written;
  if (!GetFileTime(AsHandle(file), nullptr, nullptr, &written)) return -1;
  // Counted in 100 ns from 1601, 369 years before 1970.
  std::int64_t ticks =
      static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) |
          written.dwLowDateTime) -
      116444736000000000;
  return ticks < 0 ? -1 : ticks / 10000000;
}

bool IsStandardStream(FileHandle file, StandardStream stream) {
  // A file is told by its volume and index; an anonymous pipe has no name by
  // which it could be opened as the destination.
  // Under Wine, a file that a Unix shell handed over answers as a drive
  // does, so it is asked as the file it is.
  HANDLE standard = GetStdHandle(
      stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return !Missing(standard) && GetFileType(standard) == FILE_TYPE_DISK &&
         !IsDevice(file) &&
         SameFileAnswers(AskAboutFile(AsHandle(file)), AskAboutFile(standard));
}

bool CloseFile(FileHandle file) {
  ForgetDevice(file);
  return CloseHandle(AsHandle(file));
}

namespace {

// Only a console has a mode; NUL is a character device too.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

int OpenStandardOutput(bool* is_character_device) {
  standard_output.handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (Missing(standard_output.handle)) return kStdoutUnusable;
  *is_character_device = GetFileType(standard_output.handle) == FILE_TYPE_CHAR;
  standard_output.console = IsConsole(standard_output.handle);
  return 0;
}

int WriteStandardOutput(const char* data, std::size_t size) {
  return WriteText(standard_output, data, size);
}

void WriteStandardError(const char* data, std::size_t size) {
  static TextStream error = [] {
    TextStream stream;
    stream.handle = GetStdHandle(STD_ERROR_HANDLE);
    stream.console = !Missing(stream.handle) && IsConsole(stream.handle);
    return stream;
  }();
  if (!Missing(error.handle)) WriteText(error, data, size);
}

bool StandardErrorIsTerminal() {
  return IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

int StandardErrorColumns() {
  // The visible window, not the screen buffer, which may be far wider.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    return 0;
  }
  return info.srWindow.Right - info.srWindow.Left + 1;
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
  LARGE_INTEGER back;
  back.QuadPart = -1;
  SetFilePointerEx(standard_input, back, nullptr, FILE_CURRENT);
}

std::string ConsoleErrorText(int code) {
  return ConsoleErrorTextFor(code, code);
}

std::string LastFailureReason() {
  DWORD code = GetLastError();
  if (code == ERROR_SUCCESS) return {};
  // In the user's language (language 0), in wide characters that go out as
  // every other text does.
  wchar_t* text = nullptr;
  DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = size > 0 ? TextFromWide(std::wstring_view(text, size))
                                : "error " + std::to_string(code);
  LocalFree(text);
  // The system's texts end with a full stop and a line end.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

void EndProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace ferrix
