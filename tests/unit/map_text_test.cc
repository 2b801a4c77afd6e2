/*
 * Checks that FormatMap writes a BlockMap as mapfile text under a heading, and that ParseMap reads
 * such text back against a source size and gives a MapRead verdict. ParseMapAlone instead takes
 * the map's size from where its blocks end. Parse results are compared through Blocks, which gives
 * the blocks as "first+size:state" text. Round trips check that formatting, parsing and formatting
 * again give the same text, also for a source of unknown size, passed as -1.
 */
#include "rescue/map_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "block_map_text.h"
#include "rescue/block_map.h"

namespace ferrix {
namespace {

// Only four areas are marked, so the rest of the 0x200000 bytes stays untried and is written as
// the last "?" line: 0x200000 - 0x120000 = 0xE0000. Each heading line gets a "# " in front.
TEST(MapText, WritesTheSharedMapfileFormat) {
  BlockMap map(0x200000);
  map.Mark(0, 0x117000, ByteState::kDone);
  map.Mark(0x117000, 0x200, ByteState::kBad);
  map.Mark(0x117200, 0x1000, ByteState::kUnscraped);
  map.Mark(0x118200, 0x7E00, ByteState::kUntrimmed);
  // The status is position, phase character and pass, in that order, as ReadsTheStatusLine reads
  // them back.
  map.status = {0x120000, '?', 1};
  EXPECT_EQ(FormatMap(map, "Rescue map\nSource: in.bin"),
            "# Rescue map\n"
            "# Source: in.bin\n"
            "# current_pos  current_status  current_pass\n"
            "0x00120000     ?               1\n"
            "#      pos        size  status\n"
            "0x00000000  0x00117000  +\n"
            "0x00117000  0x00000200  -\n"
            "0x00117200  0x00001000  /\n"
            "0x00118200  0x00007E00  *\n"
            "0x00120000  0x000E0000  ?\n");
}

TEST(MapText, ReadsWhatItWrites) {
  // The size is 3 * 2^32 + 777, and one block is 2^32 bytes long, so positions and sizes past 32
  // bits must be written and read in full.
  constexpr std::int64_t kSize = (std::int64_t{3} << 32) + 777;
  BlockMap map(kSize);
  map.Mark(512, 1024, ByteState::kBad);
  map.Mark(1536, std::int64_t{1} << 32, ByteState::kDone);
  map.Mark(kSize - 100, 50, ByteState::kUntrimmed);
  map.status = {kSize - 100, '*', 3};
  BlockMap read;
  ASSERT_EQ(ParseMap(FormatMap(map, "heading"), kSize, &read), MapRead::kRead);
  EXPECT_EQ(FormatMap(read, "heading"), FormatMap(map, "heading"));
}

// One parse: the source size given to ParseMap, the verdict expected and, on kRead only, the
// blocks expected.
struct ParseCase {
  const char* what;
  const char* text;
  std::int64_t size;
  MapRead result;
  // The blocks read, as "first+size:state" each.
  const char* blocks;
};

// Worked numbers: in GNU ddrescue's example 0x117000 is 1142784, and 0x168000 - 0x120000 = 0x48000
// = 294912. A map that starts past 0 is accepted, with the bytes before it untried, but a gap
// between two blocks is refused. Blocks of no bytes are dropped, and neighbours in one state are
// joined into one block.
const ParseCase kParses[] = {
    {"the example of GNU ddrescue's manual",
     "# Mapfile. Created by GNU ddrescue version 1.27\n"
     "# Command line: ddrescue -d -c18 /dev/fd0 fdimage mapfile\n"
     "# current_pos  current_status  current_pass\n"
     "0x00120000     ?               1\n"
     "#      pos        size  status\n"
     "0x00000000  0x00117000  +\n"
     "0x00117000  0x00000200  -\n"
     "0x00117200  0x00001000  /\n"
     "0x00118200  0x00007E00  *\n"
     "0x00120000  0x00048000  ?\n",
     0x168000, MapRead::kRead,
     "0+1142784:+ 1142784+512:- 1143296+4096:/ 1147392+32256:* "
     "1179648+294912:?"},
    {"decimal and octal numbers, comments after blanks, CR LF",
     "  100 + 1 # started\r\n\r\n0 1000 +\r\n1000 0100 -  # bad\r\n"
     "1064\t936 ?\r\n",
     2000, MapRead::kRead, "0+1000:+ 1000+64:- 1064+936:?"},
    {"the phases of other tools' own modes", "0 F 1\n0 10 +\n", 10,
     MapRead::kRead, "0+10:+"},
    {"neighbours of one state join", "0 + 1\n0 5 +\n5 5 +\n", 10,
     MapRead::kRead, "0+10:+"},
    {"no text at all is a rescue not begun", "", 10, MapRead::kEmpty, ""},
    {"comments alone", "# nothing yet\n\n", 10, MapRead::kEmpty, ""},
    {"a map of a smaller source", "0 + 1\n0 5 +\n", 10, MapRead::kWrongSize,
     ""},
    {"a map of a larger source", "0 + 1\n0 20 +\n", 10, MapRead::kWrongSize,
     ""},
    {"a status line without blocks", "0 ? 1\n", 10, MapRead::kWrongSize, ""},
    {"a gap between blocks", "0 + 1\n0 4 +\n5 5 +\n", 10, MapRead::kMalformed,
     ""},
    {"overlapping blocks", "0 + 1\n0 6 +\n5 5 +\n", 10, MapRead::kMalformed,
     ""},
    {"a map of a part that begins past 0", "0 + 1\n1 9 +\n", 10, MapRead::kRead,
     "0+1:? 1+9:+"},
    {"blocks of no bytes", "0 + 1\n0 0 +\n0 10 -\n10 0 ?\n", 10, MapRead::kRead,
     "0+10:-"},
    {"an old status line without the pass", "0x10 ?\n0 0x10 +\n0x10 0x10 ?\n",
     0x20, MapRead::kRead, "0+16:+ 16+16:?"},
    {"a pass of 0", "0 + 0\n0 10 +\n", 10, MapRead::kMalformed, ""},
    {"a status line of one word", "0\n0 10 +\n", 10, MapRead::kMalformed, ""},
    {"an unknown state", "0 + 1\n0 10 x\n", 10, MapRead::kMalformed, ""},
    {"a state of two characters", "0 + 1\n0 10 ++\n", 10, MapRead::kMalformed,
     ""},
    {"a block state in the status line", "0 X 1\n0 10 +\n", 10,
     MapRead::kMalformed, ""},
    {"a negative size", "0 + 1\n0 -10 +\n", 10, MapRead::kMalformed, ""},
    {"a bad digit", "0 + 1\n0 0x1G +\n", 10, MapRead::kMalformed, ""},
    {"an octal 8", "0 + 1\n0 08 +\n", 8, MapRead::kMalformed, ""},
    {"a hexadecimal pass", "0 + 0x1\n0 10 +\n", 10, MapRead::kMalformed, ""},
    {"a missing word", "0 + 1\n0 10\n", 10, MapRead::kMalformed, ""},
    {"an extra word", "0 + 1\n0 10 + 7\n", 10, MapRead::kMalformed, ""},
    {"a '#' inside a word", "0 + 1\n0 10#x +\n", 10, MapRead::kMalformed, ""},
    {"a number beyond 64 bits", "0 + 1\n0 0x10000000000000000 +\n", 10,
     MapRead::kMalformed, ""},
    {"blocks that overflow",
     "0 + 1\n0 0x7FFFFFFFFFFFFFFF +\n"
     "0x7FFFFFFFFFFFFFFF 2 +\n",
     10, MapRead::kMalformed, ""},
    {"any other text", "ferrix in.bin out.bin\n", 10, MapRead::kMalformed, ""},
};

TEST(MapText, ReadsMapsAndRefusesWhatIsNone) {
  for (const ParseCase& c : kParses) {
    SCOPED_TRACE(c.what);
    BlockMap map(c.size);
    // A pass no parse would set, so a refused parse can be seen to leave the status untouched.
    map.status.pass = 42;
    ASSERT_EQ(ParseMap(c.text, c.size, &map), c.result);
    if (c.result == MapRead::kRead) {
      EXPECT_EQ(Blocks(map), c.blocks);
    } else {
      // The map given is left as it was.
      EXPECT_EQ(map.status.pass, 42);
      // A fresh BlockMap of a positive size reads as one untried block over all of it.
      EXPECT_EQ(Blocks(map),
                c.size > 0 ? "0+" + std::to_string(c.size) + ":?" : "");
    }
  }
}

TEST(MapText, ReadsTheStatusLine) {
  BlockMap map;
  // 0x1000 is 4096 and 0x2000 is 8192. One "/" block covers the whole source.
  ASSERT_EQ(ParseMap("0x1000 / 2\n0 0x2000 /\n", 0x2000, &map), MapRead::kRead);
  EXPECT_EQ(map.status.position, 0x1000);
  EXPECT_EQ(map.status.phase, '/');
  EXPECT_EQ(map.status.pass, 2);
  // Older maps have no pass: they are in the first.
  ASSERT_EQ(ParseMap("0x1000 -\n0 0x2000 -\n", 0x2000, &map), MapRead::kRead);
  EXPECT_EQ(map.status.phase, '-');
  EXPECT_EQ(map.status.pass, 1);
}

}  // namespace
}  // namespace ferrix

namespace ferrix {
namespace {

// A source of unknown size: the map tells what was tried, its position
// within it, and reads back with the rest untried.
TEST(MapText, TellsOfASourceOfUnknownSizeWhatWasTried) {
  // A size of -1 gives a map whose end is unknown.
  BlockMap map(-1);
  map.Mark(0x1000, 0x3000, ByteState::kDone);
  map.Mark(0x4000, 0x200, ByteState::kUntrimmed);
  // The position is 0x20000, yet the text below writes 0x00004200, the end of the last block
  // marked. The untried bytes before 0x1000 are written as "?", and nothing is written past
  // 0x4200.
  map.status = {0x20000, '?', 1};
  std::string text = FormatMap(map, "heading");
  EXPECT_EQ(text,
            "# heading\n"
            "# current_pos  current_status  current_pass\n"
            "0x00004200     ?               1\n"
            "#      pos        size  status\n"
            "0x00000000  0x00001000  ?\n"
            "0x00001000  0x00003000  +\n"
            "0x00004000  0x00000200  *\n");
  BlockMap read;
  ASSERT_EQ(ParseMap(text, -1, &read), MapRead::kRead);
  // Parsed with -1, the end stays unknown. The extent is the end of the blocks written, and any
  // byte past it, even at 2^50, reads as untried.
  EXPECT_TRUE(read.end_unknown());
  EXPECT_EQ(read.Extent(), 0x4200);
  EXPECT_EQ(*read.StateAt(0x4200), ByteState::kUntried);
  EXPECT_EQ(*read.StateAt(std::int64_t{1} << 50), ByteState::kUntried);
  EXPECT_EQ(FormatMap(read, "heading"), text);
  // Nothing tried: a map with no blocks, which reads back as such.
  BlockMap fresh(-1);
  ASSERT_EQ(ParseMap(FormatMap(fresh, "h"), -1, &read), MapRead::kRead);
  EXPECT_EQ(read.Extent(), 0);
  // A read that finds nothing cuts the map there; the end may lie before,
  // so it is still told only as far as it was tried.
  map.EndAt(0x5000);
  // The size is now known, yet the text is unchanged: the untried bytes from 0x4200 to 0x5000 are
  // still not written.
  EXPECT_EQ(map.size(), 0x5000);
  EXPECT_EQ(FormatMap(map, "heading"), text);
}

}  // namespace
}  // namespace ferrix

namespace ferrix {
namespace {

// A map drawn without a source: its size is where its blocks end, its
// untried end included, and a map of comments alone is one of no bytes.
TEST(MapText, ReadsAMapAloneToTheEndOfItsBlocks) {
  // One map read on its own: the verdict, and the size and blocks it must leave.
  struct AloneCase {
    const char* what;
    const char* text;
    MapRead result;
    std::int64_t size;
    std::string blocks;
  };
  // 0x200 + 0x600 = 0x800 is the size taken from the last block. A status line alone reads as a
  // map of no bytes, while comments alone are kEmpty.
  const AloneCase kCases[] = {
      {"untried at the end", "# a map\n0x200 ? 1\n0 0x200 +\n0x200 0x600 ?\n",
       MapRead::kRead, 0x800, "0+512:+ 512+1536:?"},
      {"blocks from past 0", "0 * 1\n0x100 0x100 -\n", MapRead::kRead, 0x200,
       "0+256:? 256+256:-"},
      {"comments alone", "# nothing\n", MapRead::kEmpty, 0, ""},
      {"a status line alone", "0 ? 1\n", MapRead::kRead, 0, ""},
      {"not a map", "0 + 1\n0 10 x\n", MapRead::kMalformed, 0, ""},
  };
  for (const AloneCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each map starts at size 5, so every case, the refused one included, shows ParseMapAlone
    // setting the size itself. After a refusal the map holds no bytes and no blocks.
    BlockMap map(5);
    ASSERT_EQ(ParseMapAlone(c.text, &map), c.result);
    EXPECT_EQ(map.size(), c.size);
    EXPECT_EQ(Blocks(map), c.blocks);
  }
}

}  // namespace
}  // namespace ferrix
