#include "text/upper_case.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrix {
namespace {

struct UpperCaseCase {
  std::string text;
  std::string upper;
};

const UpperCaseCase kTexts[] = {
    {"", ""},
    {"in.bin -seekeof $1f 0x1a", "IN.BIN -SEEKEOF $1F 0X1A"},
    // Only a to z change: not the bytes around them, nor those above 127.
    {"`az{@AZ[\xE0\xFF", "`AZ{@AZ[\xE0\xFF"},
    // UTF-8 "łódź.bin": no byte of a character lies in a to z, nor of
    // "パッチ.bin", whose Shift JIS bytes held p and b.
    {"\xC5\x82\xC3\xB3\x64\xC5\xBA.bin", "\xC5\x82\xC3\xB3\x44\xC5\xBA.BIN"},
    {"\xE3\x83\x91\xE3\x83\x83\xE3\x83\x81.bin",
     "\xE3\x83\x91\xE3\x83\x83\xE3\x83\x81.BIN"},
    // Greek and Cyrillic letters keep their case: only a to z change.
    {"\xCF\x89\xD0\xB6x", "\xCF\x89\xD0\xB6X"},
};

TEST(UpperCase, Table) {
  for (const UpperCaseCase& c : kTexts) {
    EXPECT_EQ(UpperCase(c.text), c.upper) << "text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace ferrix
