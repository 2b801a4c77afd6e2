#include "rescue/map_heading.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rescue/block_map.h"
#include "rescue/map_text.h"

namespace ferrix {
namespace {

MapHeading Example() {
  MapHeading heading;
  heading.source = "/dev/sr0";
  heading.destination = "disc, byte 5.iso";
  heading.dest_byte = 9223372036854775807;
  heading.source_byte = 4096;
  heading.dest_file = "file 12 of file system 00ab00cd00ef0012";
  heading.machine = "box on a desk";
  return heading;
}

TEST(MapHeading, ReadsBackWhatAMapCarries) {
  // The names may hold the words that separate the fields.
  MapHeading heading = Example();
  std::string text = FormatMap(BlockMap(10), FormatHeading(heading));
  EXPECT_EQ(text.substr(0, text.find("# current_pos")),
            "# Rescue map of ferrix\n"
            "# Source: /dev/sr0\n"
            "# Destination: disc, byte 5.iso, byte 9223372036854775807 for "
            "source byte 4096\n"
            "# Destination file: file 12 of file system 00ab00cd00ef0012 on "
            "box on a desk\n");
  std::optional<MapHeading> read = ParseHeading(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->source, heading.source);
  EXPECT_EQ(read->destination, heading.destination);
  EXPECT_EQ(read->dest_byte, heading.dest_byte);
  EXPECT_EQ(read->source_byte, heading.source_byte);
  EXPECT_EQ(read->dest_file, heading.dest_file);
  EXPECT_EQ(read->machine, "box on a desk");

  // Without a file known for the destination, there is no such line.
  heading.dest_file.clear();
  read = ParseHeading(FormatMap(BlockMap(10), FormatHeading(heading)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->dest_file, "");
  EXPECT_EQ(read->machine, "");
  EXPECT_EQ(read->dest_byte, heading.dest_byte);
}

TEST(MapHeading, FindsNoneWhereNoneIs) {
  const char* const kTexts[] = {
      "",
      "0 + 1\n0 10 +\n",
      // GNU ddrescue's heading.
      "# Mapfile. Created by GNU ddrescue version 1.27\n"
      "# Command line: ddrescue /dev/fd0 fdimage mapfile\n0 + 1\n0 10 +\n",
      // The lines, but not at the top of the map.
      "0 + 1\n# Rescue map of ferrix\n# Destination: out, byte 0 for source "
      "byte 0\n0 10 +\n",
      // No destination, or one without its place.
      "# Rescue map of ferrix\n# Source: in\n0 + 1\n",
      "# Rescue map of ferrix\n# Destination: out\n0 + 1\n",
      "# Rescue map of ferrix\n# Destination: out, byte x for source byte 0\n",
      "# Rescue map of ferrix\n# Destination: out, byte 1 for source byte -1\n",
      "# Rescue map of ferrix\n# Destination: out, byte 9223372036854775808 "
      "for source byte 0\n",
      "# Rescue map of ferrix\n# Destination: out, byte 0 for source byte 0\n"
      "# Destination file: 12\n",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseHeading(text));
  }
}

TEST(MapHeading, TakesLineEndsOfEitherKind) {
  std::optional<MapHeading> read = ParseHeading(
      "# Rescue map of ferrix\r\n# Destination: out, byte 7 for source byte "
      "3\r\n0 + 1\r\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->destination, "out");
  EXPECT_EQ(read->dest_byte, 7);
  EXPECT_EQ(read->source_byte, 3);

  // CRs before the line end go with it: a name that ended in them could
  // not be written back and read again alike.
  read = ParseHeading(
      "# Rescue map of ferrix\n# Destination: out, byte 0 for source byte 0\n"
      "# Destination file: file 1 on host\r\r\r\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->dest_file, "file 1");
  EXPECT_EQ(read->machine, "host");
}

// A map written before identities told the birth time matches the same
// file by its number; one that tells it matches only the same birth.
TEST(SameFileIdentity, Table) {
  const struct {
    const char *recorded, *now;
    bool same;
  } cases[] = {
      {"file 12 of file system ab", "file 12 of file system ab", true},
      {"file 12 of file system ab", "file 12 of file system ab, born 5.1",
       true},
      {"file 12 of file system ab, born 5.1",
       "file 12 of file system ab, born 5.1", true},
      {"file 12 of file system ab, born 5.1",
       "file 12 of file system ab, born 9.0", false},
      {"file 12 of file system ab, born 5.1", "file 12 of file system ab",
       false},
      {"file 12 of file system ab", "file 123 of file system ab", false},
      {"file 12 of file system ab", "file 12 of file system abc, born 1.0",
       false},
      {"file 12 of file system ab", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameFileIdentity(c.recorded, c.now), c.same)
        << c.recorded << " / " << c.now;
  }
}

}  // namespace
}  // namespace ferrix
