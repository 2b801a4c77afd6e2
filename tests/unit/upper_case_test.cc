#include "text/upper_case.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrix {
namespace {

// The lead bytes of code page 932 (Shift JIS), whose trail bytes include
// 0x61 to 0x7A.
bool IsShiftJisLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool NeverLead(unsigned char) { return false; }

struct UpperCaseCase {
  std::string text;
  LeadByteTest is_lead_byte;
  std::string upper;
};

const UpperCaseCase kTexts[] = {
    {"", IsShiftJisLead, ""},
    {"in.bin -seekeof $1f 0x1a", NeverLead, "IN.BIN -SEEKEOF $1F 0X1A"},
    // Only a to z change: not the bytes around them, nor those above 127.
    {"`az{@AZ[\xE0\xFF", NeverLead, "`AZ{@AZ[\xE0\xFF"},
    // UTF-8 "łódź.bin": no byte of a character lies in a to z.
    {"\xC5\x82\xC3\xB3\x64\xC5\xBA.bin", NeverLead,
     "\xC5\x82\xC3\xB3\x44\xC5\xBA.BIN"},
    // Shift JIS "パッチ.bin" and "データ.bin": the trail bytes p, b, f stay,
    // or the names would become "ケィチ.BIN" and "ェータ.BIN".
    {"\x83\x70\x83\x62\x83\x60.bin", IsShiftJisLead,
     "\x83\x70\x83\x62\x83\x60.BIN"},
    {"\x83\x66\x81\x5B\x83\x5E.bin", IsShiftJisLead,
     "\x83\x66\x81\x5B\x83\x5E.BIN"},
    // Where the test finds no lead byte, those bytes are letters.
    {"\x83\x70\x83\x62", NeverLead, "\x83\x50\x83\x42"},
    // A letter right behind a double-byte character is upper-cased.
    {"\x83\x66x\x83\x66", IsShiftJisLead, "\x83\x66X\x83\x66"},
    // A trail byte that could itself be a lead byte belongs to the
    // character before it and does not swallow the letter behind it.
    {"\x81\x81x", IsShiftJisLead, "\x81\x81X"},
    // A lead byte at the very end has no trail byte to skip.
    {"ab\x83", IsShiftJisLead, "AB\x83"},
};

TEST(UpperCase, Table) {
  for (const UpperCaseCase& c : kTexts) {
    EXPECT_EQ(UpperCase(c.text, c.is_lead_byte), c.upper)
        << "text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace ferrix
