/*
 * Checks when two drives or two open files count as one, judged from the answers the system gave
 * about each. Drives compare by the disk extents they cover, or by final path when neither side
 * has extents. Files compare by volume serial and file id, falling back on path, or on creation
 * time and size. Each case runs in both orders, so both comparisons must be symmetric.
 */
#include "platform/windows_identity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ferrix {
namespace {

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
// Length given to a disk opened whole: an extent from offset 0 this long takes in any volume's
// extent on that disk, as in the second and fifth drive cases.
constexpr std::int64_t kWhole = std::numeric_limits<std::int64_t>::max();

struct DriveCase {
  const char* what;
  DriveAnswers a, b;
  bool same;
};

// As Windows answers: volumes tell their extents, a disk opened whole its
// number; as Wine answers: only the final path of a Unix device.
const DriveCase kDrives[] = {
    {"one volume twice",
     {{{0, kGiB, 10 * kGiB}}, L""},
     {{{0, kGiB, 10 * kGiB}}, L""},
     true},
    {"a volume and the disk that holds it",
     {{{0, kGiB, 10 * kGiB}}, L""},
     {{{0, 0, kWhole}}, L""},
     true},
    {"a volume and another disk",
     {{{0, kGiB, 10 * kGiB}}, L""},
     {{{1, 0, kWhole}}, L""},
     false},
    {"two volumes of one disk, side by side",
     {{{0, kGiB, 10 * kGiB}}, L""},
     {{{0, 11 * kGiB, 5 * kGiB}}, L""},
     false},
    {"a volume that spans two disks and one of them",
     {{{0, kGiB, 10 * kGiB}, {2, 0, 4 * kGiB}}, L""},
     {{{2, 0, kWhole}}, L""},
     true},
    {"extents decide before the paths",
     {{{0, 0, kGiB}}, L"\\\\?\\C:\\"},
     {{{1, 0, kGiB}}, L"\\\\?\\C:\\"},
     false},
    {"one Unix device by two names under Wine",
     {{}, L"\\\\?\\Z:\\dev\\loop5"},
     {{}, L"\\\\?\\Z:\\dev\\loop5"},
     true},
    {"two Unix devices under Wine",
     {{}, L"\\\\?\\Z:\\dev\\loop5"},
     {{}, L"\\\\?\\Z:\\dev\\loop6"},
     false},
    {"extents on one side, a path on the other",
     {{{0, 0, kWhole}}, L""},
     {{}, L"\\\\?\\Z:\\dev\\loop5"},
     false},
    {"nothing known", {{}, L""}, {{}, L""}, false},
};

TEST(WindowsIdentity, DrivesAreOneWhereTheyCoverOneStretchOfADisk) {
  for (const DriveCase& c : kDrives) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SameDrive(c.a, c.b), c.same);
    EXPECT_EQ(SameDrive(c.b, c.a), c.same);
  }
}

// Builds answers with an id whose first byte is the one given. A serial of 0 leaves the volume
// unknown, and a creation time of 0 means no details, so created and size count only when created
// is nonzero.
FileAnswers File(std::uint64_t serial, unsigned char id, const wchar_t* path,
                 std::int64_t created = 0, std::int64_t size = 0) {
  FileAnswers answers;
  answers.has_id = true;
  answers.serial = serial;
  answers.id[0] = id;
  answers.final_path = path;
  answers.has_details = created != 0;
  answers.creation_time = created;
  answers.size = size;
  return answers;
}

struct FileCase {
  const char* what;
  FileAnswers a, b;
  bool same;
};

// When one serial is 0, the cases need the same id plus the same path, or, with an empty path, the
// same creation time and size; an id alone is never enough.
const FileCase kFiles[] = {
    {"one file", File(7, 1, L"a"), File(7, 1, L"a"), true},
    {"two files of one volume", File(7, 1, L"a"), File(7, 2, L"b"), false},
    {"one number on two volumes", File(7, 1, L"a"), File(8, 1, L"a"), false},
    {"a volume unknown, one path", File(0, 1, L"a"), File(7, 1, L"a"), true},
    {"a volume unknown, two paths", File(0, 1, L"a"), File(7, 1, L"b"), false},
    {"Wine's file from a Unix shell: its number, creation and size agree",
     File(0, 1, L"", 500, 101), File(7, 1, L"a", 500, 101), true},
    {"the same number on another volume, created at another time",
     File(0, 1, L"", 500, 101), File(7, 1, L"a", 600, 101), false},
    {"the same number, of another size", File(0, 1, L"", 500, 101),
     File(7, 1, L"a", 500, 102), false},
    {"another number", File(0, 1, L"", 500, 101), File(7, 2, L"a", 500, 101),
     false},
    {"nothing but the number", File(0, 1, L""), File(7, 1, L"a"), false},
    {"no number, one path", FileAnswers{false, 0, {}, L"a"},
     FileAnswers{false, 0, {}, L"a"}, true},
    {"nothing known", FileAnswers{}, FileAnswers{}, false},
};

TEST(WindowsIdentity, FilesAreOneWhereTheSystemCertainlySaysSo) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SameFileAnswers(c.a, c.b), c.same);
    EXPECT_EQ(SameFileAnswers(c.b, c.a), c.same);
  }
}

}  // namespace
}  // namespace ferrix
