// The decisions of the Windows backend about whether two open files are
// one, as plain code over what the system answered, so that a test gives
// it every answer natively: Wine answers for drives as no Windows does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferrix {

// A stretch of a disk, numbered as the system numbers its disks.
struct DiskExtent {
  std::uint32_t disk = 0;
  std::int64_t first = 0;
  std::int64_t length = 0;
};

// What the system answered about a drive or disk opened as a device.
struct DriveAnswers {
  // The stretches of disks it covers: the extents of a volume, or all of a
  // disk opened whole; empty when the system does not tell them.
  std::vector<DiskExtent> extents;
  // Its final path name; empty when the system does not tell it.
  std::wstring final_path;
};

// True when the two are certainly one drive, or cover a stretch of one
// disk both (a volume and the disk that holds it): by their extents where
// both tell them, else by their final path names; false otherwise.
bool SameDrive(const DriveAnswers& a, const DriveAnswers& b);

// What the system answered about a file that is not a device.
struct FileAnswers {
  // The volume's serial number and the file's 128-bit number; `has_id`
  // is false when the system does not tell them, and a serial of 0 is one
  // it did not learn (Wine's, of a handle a Unix shell handed over).
  bool has_id = false;
  std::uint64_t serial = 0;
  unsigned char id[16] = {};
  // Its final path name; empty when the system does not tell it.
  std::wstring final_path;
  // When it was created and its size; `has_details` false when unknown.
  bool has_details = false;
  std::int64_t creation_time = 0;
  std::int64_t size = 0;
};

// True when the two are certainly one file: by volume and number where
// both are known; else by their final path names; else, for a volume
// unknown on one side, by a number, a creation time and a size that agree,
// which two files of different volumes never share at once. False
// otherwise.
bool SameFileAnswers(const FileAnswers& a, const FileAnswers& b);

}  // namespace ferrix
