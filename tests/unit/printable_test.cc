#include "text/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrix {
namespace {

struct PrintableCase {
  std::string text;
  // As shown where the backend converts the high bytes itself, and where
  // they are UTF-8 or go to an 8-bit terminal.
  std::string converted, utf8_or_c1;
};

const PrintableCase kCases[] = {
    {"IN.BIN", "IN.BIN", "IN.BIN"},
    {"", "", ""},
    {" !~", " !~", " !~"},                   // 0x20 and 0x7E are printable
    {std::string("A\0B", 3), "A?B", "A?B"},  // NUL, given by length
    {"\x01\x1f", "??", "??"},                // the ends of the control range
    {"\x1b[2J\x1b]0;X\x07", "?[2J?]0;X?", "?[2J?]0;X?"},  // ESC and BEL
    {"A\r\n*** ERROR: B", "A??*** ERROR: B", "A??*** ERROR: B"},
    {"\t\b\x7f", "???", "???"},  // tab, backspace, DEL
    // C1 controls as single bytes: 0x9B begins a control sequence on an
    // 8-bit terminal. Where the backend converts them, they pass to it.
    {"x\x9b"
     "1;1H",
     "x\x9b"
     "1;1H",
     "x?1;1H"},
    {"\x80\x9f", "\x80\x9f", "??"},
    {"\x80\x9b\xff", "\x80\x9b\xff", "??\xff"},
    // ... and as UTF-8, U+0080 to U+009F: one '?' each.
    {"x\xc2\x9b"
     "1;1H",
     "x\xc2\x9b"
     "1;1H",
     "x?1;1H"},
    {"\xc2\x80\xc2\x9f", "\xc2\x80\xc2\x9f", "??"},
    // Letters pass: UTF-8 from U+00A0 up, of two, three and four bytes.
    {"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},
    {"GR\xc3\x96\xc3\x9fT", "GR\xc3\x96\xc3\x9fT", "GR\xc3\x96\xc3\x9fT"},
    {"\xe2\x82\xac\xe6\x97\xa5\xf0\x9f\x98\x80",
     "\xe2\x82\xac\xe6\x97\xa5\xf0\x9f\x98\x80",
     "\xe2\x82\xac\xe6\x97\xa5\xf0\x9f\x98\x80"},
    // UTF-8 characters whose later bytes lie in 0x80 to 0x9F stay whole.
    {"\xe2\x80\x9c\xe2\x80\x9d", "\xe2\x80\x9c\xe2\x80\x9d",
     "\xe2\x80\x9c\xe2\x80\x9d"},
    // Latin-1 letters, single bytes from 0xA0 up, pass.
    {"\xc4\xd6\xdc.BIN", "\xc4\xd6\xdc.BIN", "\xc4\xd6\xdc.BIN"},
    // What is no valid UTF-8 is taken byte by byte: a lead byte without its
    // continuation, a sequence cut short, overlong forms, surrogates and
    // values past U+10FFFF leave their continuation bytes from 0x80 to
    // 0x9F as the controls they are.
    {"\xc2"
     "A",
     "\xc2"
     "A",
     "\xc2"
     "A"},
    {"\xe2\x80", "\xe2\x80", "\xe2?"},
    {"\xc2", "\xc2", "\xc2"},
    {"\xc1\x9b", "\xc1\x9b", "\xc1?"},
    {"\xe0\x82\x9b", "\xe0\x82\x9b", "\xe0??"},
    {"\xed\xa0\x80", "\xed\xa0\x80", "\xed\xa0?"},
    {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80", "\xf4???"},
    {"\xf5\x80", "\xf5\x80", "\xf5?"},
    {"\xc2\xc2\x9b", "\xc2\xc2\x9b", "\xc2?"},
};

TEST(Printable, Table) {
  for (const PrintableCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Printable(c.text, HighBytes::kConvertedByBackend), c.converted);
    EXPECT_EQ(Printable(c.text, HighBytes::kUtf8OrC1), c.utf8_or_c1);
  }
}

}  // namespace
}  // namespace ferrix
