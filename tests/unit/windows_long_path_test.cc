#include "platform/windows_long_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ferrix {
namespace {

struct PathCase {
  std::u16string full;
  std::u16string extended;
};

const PathCase kPaths[] = {
    {u"C:\\data\\in.bin", u"\\\\?\\C:\\data\\in.bin"},
    {u"z:\\", u"\\\\?\\z:\\"},
    // A share goes under UNC, its leading pair of backslashes dropped.
    {u"\\\\host\\share\\in.bin", u"\\\\?\\UNC\\host\\share\\in.bin"},
    // Already in a name space of the system: taken as it is.
    {u"\\\\?\\C:\\in.bin", u"\\\\?\\C:\\in.bin"},
    {u"\\\\?\\UNC\\host\\s\\x", u"\\\\?\\UNC\\host\\s\\x"},
    {u"\\\\.\\C:", u"\\\\.\\C:"},
    // No drive and no share: no extended form.
    {u"C:in.bin", u"C:in.bin"},
    {u"1:\\x", u"1:\\x"},
    {u"\\\\", u"\\\\"},
    {u"", u""},
};

TEST(ExtendedPath, DrivesAndSharesGetTheirForm) {
  for (const PathCase& c : kPaths) {
    EXPECT_EQ(ExtendedPath(c.full), c.extended)
        << std::string(c.full.begin(), c.full.end());
  }
}

TEST(HasNameSpacePrefix, OnlyTheTwoPrefixesWithTheirBackslash) {
  for (std::string_view yes : {"\\\\?\\", "\\\\.\\x", "\\\\?\\C:\\a*"}) {
    EXPECT_TRUE(HasNameSpacePrefix(yes)) << yes;
  }
  for (std::string_view no :
       {"\\\\?", "\\\\x\\", "\\?\\\\", "//?/x", "\\\\?/x", ""}) {
    EXPECT_FALSE(HasNameSpacePrefix(no)) << no;
  }
  EXPECT_TRUE(HasNameSpacePrefix(std::u16string_view(u"\\\\?\\x")));
}

}  // namespace
}  // namespace ferrix
