#include "platform/windows_wide_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ferrix {
namespace {

struct TextCase {
  std::u16string wide;
  std::string narrow;
};

// Each way exact: these come back as they went.
const TextCase kRoundTrips[] = {
    {u"", ""},
    {u"in.bin", "in.bin"},
    {u"\u00F1\u00E9.bin", "\xC3\xB1\xC3\xA9.bin"},
    {u"\u03A9\u0416\u30C7", "\xCE\xA9\xD0\x96\xE3\x83\x87"},
    // A combining mark stays a character of its own.
    {u"e\u0301", "e\xCC\x81"},
    // A pair is one character of four bytes.
    {u"\U0001F600", "\xF0\x9F\x98\x80"},
    {u"\uFFFD", "\xEF\xBF\xBD"},
    // A half of a pair alone, or in the wrong order, keeps three bytes of
    // its own: never U+FFFD, the name of another file.
    {u"a\xD800.bin", "a\xED\xA0\x80.bin"},
    {u"\xDC00", "\xED\xB0\x80"},
    {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
    {u"\xD83D", "\xED\xA0\xBD"},
};

TEST(WindowsWideText, EveryUnitComesBack) {
  for (const TextCase& c : kRoundTrips) {
    EXPECT_EQ(NarrowFromWide(c.wide), c.narrow) << c.narrow;
    EXPECT_EQ(WideFromNarrow(c.narrow), c.wide) << c.narrow;
  }
}

TEST(WindowsWideText, BytesOfNoCharacterBecomeQuestionMarks) {
  const TextCase kBytes[] = {
      {u"?", "\x80"},
      {u"a?b",
       "a\xFF"
       "b"},
      // Overlong forms and values past U+10FFFF.
      {u"??", "\xC0\xAF"},
      {u"????", "\xF4\x90\x80\x80"},
      // A character cut short loses only its own bytes.
      {u"?x", "\xC3x"},
      {u"??", "\xE3\x83"},
  };
  for (const TextCase& c : kBytes) {
    EXPECT_EQ(WideFromNarrow(c.narrow), c.wide) << c.narrow;
  }
}

TEST(WindowsWideText, IntoABufferThatIsTooSmallMakesNothing) {
  char out[4];
  EXPECT_EQ(NarrowFromWideInto(u"\u00F1\u00F1", out, sizeof out), 4u);
  EXPECT_EQ(std::string(out, 4), "\xC3\xB1\xC3\xB1");
  EXPECT_EQ(NarrowFromWideInto(u"\u00F1\u00F1x", out, sizeof out), 0u);
  EXPECT_EQ(NarrowFromWideInto(u"\U0001F600", out, 3), 0u);
}

TEST(WindowsWideText, WholeCharactersStopBeforeOneCutShort) {
  struct Cut {
    std::string_view text;
    std::size_t whole;
  };
  const Cut kCuts[] = {
      {"", 0},
      {"abc", 3},
      {"a\xC3", 1},
      {"a\xC3\xB1", 3},
      {"\xE3\x83", 0},
      {"x\xE3\x83\x87", 4},
      {"x\xF0\x9F\x98", 1},
      {"\xF0\x9F\x98\x80", 4},
      // Continuation bytes with no lead are left to the conversion.
      {"\x80\x80", 2},
  };
  for (const Cut& c : kCuts) {
    EXPECT_EQ(WholeCharacters(c.text), c.whole) << c.text;
  }
}

}  // namespace
}  // namespace ferrix
