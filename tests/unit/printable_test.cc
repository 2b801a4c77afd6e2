#include "text/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrix {
namespace {

struct PrintableCase {
  std::string text, shown;
};

const PrintableCase kCases[] = {
    {"IN.BIN", "IN.BIN"},
    {"", ""},
    {" !~", " !~"},                            // 0x20 and 0x7E are printable
    {std::string("A\0B", 3), "A?B"},           // NUL, given by length
    {"\x01\x1f", "??"},                        // the ends of the control range
    {"\x1b[2J\x1b]0;X\x07", "?[2J?]0;X?"},     // escape sequences and BEL
    {"A\r\n*** ERROR: B", "A??*** ERROR: B"},  // no second line
    {"\t\b\x7f", "???"},                       // tab, backspace, DEL
    {"\x80\x9b\xff", "\x80\x9b\xff"},          // 0x80 up passes unchanged
    {"GR\xc3\x96\xc3\x9fT", "GR\xc3\x96\xc3\x9fT"},  // UTF-8
};

TEST(Printable, Table) {
  for (const PrintableCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Printable(c.text), c.shown);
  }
}

}  // namespace
}  // namespace ferrix
