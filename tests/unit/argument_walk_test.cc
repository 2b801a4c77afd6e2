#include "cmdline/argument_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/run_state.h"

namespace ferrix {
namespace {

// What a command line that the walk accepts leaves in the run record.
struct WalkCase {
  std::vector<std::string> arguments;
  std::string source;
  std::string dest;
  std::int64_t source_offset;
  std::int64_t copy_length;
  std::int64_t dest_offset;
  std::string map_name;
  int retries;
};

const WalkCase kWalks[] = {
    {{"in.bin", "out.bin"}, "IN.BIN", "OUT.BIN", 0, 0, 0, "", 0},
    {{"-s", "4", "a", "/L5", "b", "-d$10"}, "A", "B", 4, 5, 16, "", 0},
    // Offsets and lengths past 32 bits, in every form.
    {{"a", "b", "-s", "5368709120", "-l0x100000000", "-d$FFFFFFFF"},
     "A",
     "B",
     5368709120,
     4294967296,
     4294967295,
     "",
     0},
    {{"a", "b", "-d", "9223372036854775807", "-l", "-4294967296"},
     "A",
     "B",
     0,
     -4294967296,
     INT64_MAX,
     "",
     0},
    // The map's name is kept as typed, and never taken for a name of the
    // copy; the retry count is a number in any form.
    {{"a", "-map", "Rescue.Map", "b"}, "A", "B", 0, 0, 0, "Rescue.Map", 0},
    {{"a", "/MAP", "-s", "b", "c"}, "A", "B", 0, 0, 0, "-s", 0},
    {{"a", "b", "-Retries", "3"}, "A", "B", 0, 0, 0, "", 3},
    {{"-retries", "0x10", "a", "b"}, "A", "B", 0, 0, 0, "", 16},
    {{"a", "-retries", "0", "b"}, "A", "B", 0, 0, 0, "", 0},
    {{"-map", "x", "-map", "y", "-retries", "2", "-retries", "1", "a", "b"},
     "A",
     "B",
     0,
     0,
     0,
     "y",
     1},
    // An empty argument is no argument: the value is the one behind it.
    {{"a", "-map", "", "m", "b"}, "A", "B", 0, 0, 0, "m", 0},
    // The long forms take their values as the words do; sizes take a
    // suffix.
    {{"--map", "M", "a", "--RETRIES", "4", "b", "-l", "2k", "-d1M"},
     "A",
     "B",
     0,
     2048,
     1048576,
     "M",
     4},
};

TEST(WalkArguments, FillsTheRunRecord) {
  for (const WalkCase& c : kWalks) {
    std::vector<std::string> texts = {"ferrix"};
    texts.insert(texts.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    StartPlatform(static_cast<int>(argv.size()), argv.data());
    run = RunState{};
    WalkArguments();
    std::string line;
    for (const std::string& argument : c.arguments) line += argument + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(run.sourceName, c.source);
    EXPECT_EQ(run.destName, c.dest);
    EXPECT_EQ(run.sourceOffset, c.source_offset);
    EXPECT_EQ(run.copyLength, c.copy_length);
    EXPECT_EQ(run.destOffset, c.dest_offset);
    EXPECT_EQ(run.mapName, c.map_name);
    EXPECT_EQ(run.retries, c.retries);
  }
  run = RunState{};
}

}  // namespace
}  // namespace ferrix
