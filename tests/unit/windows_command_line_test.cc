#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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
    EXPECT_EQ(SplitCommandLine(std::string_view(c.line)), c.items)
        << "line \"" << c.line << "\"";
  }
}

struct WideSplitCase {
  std::wstring line;
  std::vector<std::wstring> items;
};

using WideItems = std::vector<std::wstring>;

// Windows splits its command line in wide characters. Only the codes 1 to 32
// and 34 delimit: characters whose low byte is a quote or a blank, and
// look-alikes of quotes and blanks, are ordinary characters.
const WideSplitCase kWideLines[] = {
    WideSplitCase{L"f \"a b\" c", WideItems{L"f", L"a b", L"c"}},
    WideSplitCase{L"f \"\" a\"\"b \"", WideItems{L"f", L"ab", L""}},
    // Fullwidth quotes U+FF02 around a blank: three items, no quoting.
    WideSplitCase{L"f src\uFF02 other \uFF02x",
                  WideItems{L"f", L"src\uFF02", L"other", L"\uFF02x"}},
    // U+0122, U+2022, U+0120, U+3020: low bytes 0x22 and 0x20.
    WideSplitCase{L"f a\u0122b\u2022c \u0120d\u3020e",
                  WideItems{L"f", L"a\u0122b\u2022c", L"\u0120d\u3020e"}},
    // No-break space, ideographic space, fullwidth solidus and hyphen-minus.
    WideSplitCase{L"f a\u00A0b\u3000c \uFF0Fs \uFF0Dl",
                  WideItems{L"f", L"a\u00A0b\u3000c", L"\uFF0Fs", L"\uFF0Dl"}},
    // A quoted stretch keeps wide characters as they are.
    WideSplitCase{L"f \"\u0142\u00F3d\u017A .bin\"",
                  WideItems{L"f", L"\u0142\u00F3d\u017A .bin"}},
};

TEST(SplitCommandLine, WideTable) {
  for (const WideSplitCase& c : kWideLines) {
    EXPECT_EQ(SplitCommandLine(std::wstring_view(c.line)), c.items)
        << "line of " << c.line.size() << " characters";
  }
}

}  // namespace
}  // namespace ferrix
