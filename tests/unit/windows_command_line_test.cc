#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrix {
namespace {

struct SplitCase {
  std::string line;
  std::vector<std::string> items;
};

using Items = std::vector<std::string>;

const SplitCase kLines[] = {
    // Separators: codes 1 to 32, runs of them count once, none at the
    // ends make items.
    SplitCase{"", Items{}},
    SplitCase{"   \t ", Items{}},
    SplitCase{"ferrix a b", Items{"ferrix", "a", "b"}},
    SplitCase{"  ferrix \t\r\n a\x01\x1f"
              "b ",
              Items{"ferrix", "a", "b"}},
    // Bytes above 127 are ordinary characters, not separators.
    SplitCase{"f \xE4\xFC \x80", Items{"f", "\xE4\xFC", "\x80"}},
    // Quoted stretches keep separators, lose their quotes and join
    // whatever touches them.
    SplitCase{"f \"a b\" c", Items{"f", "a b", "c"}},
    SplitCase{"f x\"a b\"y z", Items{"f", "xa by", "z"}},
    SplitCase{"f \"a\"\"b\"", Items{"f", "ab"}},
    SplitCase{"f \" \"", Items{"f", " "}},
    SplitCase{"\"C:\\Program Files\\f.exe\" a",
              Items{"C:\\Program Files\\f.exe", "a"}},
    // An unclosed stretch runs to the end of the line.
    SplitCase{"f \"a b", Items{"f", "a b"}},
    SplitCase{"f a\"", Items{"f", "a"}},
    // A lone opening quote at the end is the one way to an empty item.
    SplitCase{"f a \"", Items{"f", "a", ""}},
    // A pair of quotes where an item begins is skipped with the
    // separators behind it, as often as it occurs.
    SplitCase{"f a \"\" b", Items{"f", "a", "b"}},
    SplitCase{"f a \"\"", Items{"f", "a"}},
    SplitCase{"f \"\"\"\"  \"\" b", Items{"f", "b"}},
    SplitCase{"f \"\"b", Items{"f", "b"}},
    SplitCase{"f \"\"\"a b\"", Items{"f", "a b"}},
    SplitCase{"\"\" f a", Items{"f", "a"}},
    // Inside an item a pair of quotes is an empty stretch.
    SplitCase{"f a\"\"b", Items{"f", "ab"}},
    // A NUL ends the line.
    SplitCase{std::string("f a\0b", 5), Items{"f", "a"}},
};

TEST(SplitCommandLine, Table) {
  for (const SplitCase& c : kLines) {
    EXPECT_EQ(SplitCommandLine(c.line), c.items) << "line \"" << c.line << "\"";
  }
}

}  // namespace
}  // namespace ferrix
