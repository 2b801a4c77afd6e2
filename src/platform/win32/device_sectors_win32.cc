#include "platform/win32/device_sectors_win32.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/sector_io.h"

namespace ferrix {
namespace {

// The largest request the program makes, the rescue's 1 MiB, fits whole
// beside the partial sectors at either end.
constexpr int kLargestRequest = 1 << 20;

class DeviceFile : public SectorDevice {
 public:
  // A destination is opened for writing alone, and a write of part of a
  // sector must read it first: the reads go through a second handle that
  // reads, where the system grants one, else through the first.
  DeviceFile(HANDLE handle, int sector_size)
      : handle_(handle),
        reader_(ReOpenFile(handle, GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, 0)),
        io_(*this, sector_size, kLargestRequest + 2 * sector_size) {}
  ~DeviceFile() override {
    if (reader_ != INVALID_HANDLE_VALUE) CloseHandle(reader_);
  }
  DeviceFile(const DeviceFile&) = delete;
  DeviceFile& operator=(const DeviceFile&) = delete;

  HANDLE handle() const { return handle_; }

  int ReadSectors(std::int64_t position, unsigned char* buffer,
                  int count) override {
    OVERLAPPED at = At(position);
    DWORD done = 0;
    HANDLE reader = reader_ != INVALID_HANDLE_VALUE ? reader_ : handle_;
    if (!ReadFile(reader, buffer, count, &done, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) return -1;
      done = 0;
    }
    if (done < static_cast<DWORD>(count)) ended_ = true;
    return static_cast<int>(done);
  }

  bool WriteSectors(std::int64_t position, const unsigned char* buffer,
                    int count) override {
    while (count > 0) {
      OVERLAPPED at = At(position);
      DWORD done = 0;
      if (!WriteFile(handle_, buffer, count, &done, &at) || done == 0) {
        ended_ = false;
        return false;
      }
      position += done;
      buffer += done;
      count -= static_cast<int>(done);
    }
    return true;
  }

  int ReadAt(std::int64_t position, void* buffer, int count) {
    return io_.Read(position, buffer, count);
  }

  // A write that fails where the device ends has no error of the system's
  // own; it reports the end.
  int WriteAt(std::int64_t position, const void* buffer, int count) {
    ended_ = false;
    int done = io_.Write(position, buffer, count);
    if (done < 0 && ended_) SetLastError(ERROR_HANDLE_EOF);
    return done;
  }

 private:
  static OVERLAPPED At(std::int64_t position) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    return at;
  }

  HANDLE handle_;
  HANDLE reader_;
  // Set when a read found the device's end.
  bool ended_ = false;
  SectorIo io_;
};

// The devices open now: a source, a destination and its read-back at most.
std::vector<std::unique_ptr<DeviceFile>> devices;

DeviceFile* Find(FileHandle file) {
  for (const auto& device : devices) {
    if (device->handle() == reinterpret_cast<HANDLE>(file)) {
      return device.get();
    }
  }
  return nullptr;
}

std::int64_t Pointer(HANDLE handle) {
  LARGE_INTEGER zero{}, position{};
  SetFilePointerEx(handle, zero, &position, FILE_CURRENT);
  return position.QuadPart;
}

// Sets the file pointer without touching the error of the call before.
void MovePointer(HANDLE handle, std::int64_t position) {
  DWORD error = GetLastError();
  LARGE_INTEGER to;
  to.QuadPart = position;
  SetFilePointerEx(handle, to, nullptr, FILE_BEGIN);
  SetLastError(error);
}

}  // namespace

FileHandle WithSectorAccess(FileHandle file) {
  if (file != NoFile && IsDevice(file)) {
    devices.push_back(std::make_unique<DeviceFile>(
        reinterpret_cast<HANDLE>(file), SectorSizeOf(file)));
  }
  return file;
}

void ForgetDevice(FileHandle file) {
  std::erase_if(devices, [file](const auto& device) {
    return device->handle() == reinterpret_cast<HANDLE>(file);
  });
}

bool IsSectorDevice(FileHandle file) { return Find(file) != nullptr; }

// The reads and writes go to explicit positions, which on a handle opened
// for synchronous use move its pointer too; the pointer is set where the
// caller expects it afterwards.
int ReadDeviceBlock(FileHandle file, void* buffer, int count) {
  DeviceFile* device = Find(file);
  std::int64_t position = Pointer(device->handle());
  int done = device->ReadAt(position, buffer, count);
  MovePointer(device->handle(), position + std::max(done, 0));
  return done;
}

int ReadDeviceBlockAt(FileHandle file, void* buffer, int count,
                      std::int64_t position) {
  return Find(file)->ReadAt(position, buffer, count);
}

int WriteDeviceBlockAt(FileHandle file, const void* buffer, int count,
                       std::int64_t position) {
  return Find(file)->WriteAt(position, buffer, count);
}

int WriteDeviceBlock(FileHandle file, const void* buffer, int count) {
  DeviceFile* device = Find(file);
  std::int64_t position = Pointer(device->handle());
  int done = device->WriteAt(position, buffer, count);
  MovePointer(device->handle(), position + std::max(done, 0));
  return done;
}

}  // namespace ferrix
