// Random plain copies checked against a model of their result: sources and
// old destinations with holes and data at random places, random -s, -l and
// -d or -deof, with and without -progress, each run as the program runs
// (the argument walk, then the copy job) in this process over files in a
// scratch directory. The destination must hold its old bytes, zeros up
// to the offset, the source's range there and nothing more; the lines
// printed and the exit code must be the program's for that command line.
//
// FERRIX_MODEL_JOBS=N runs N jobs instead of the suite's, and
// FERRIX_MODEL_SEED=S starts from seed S; a failure names the seed of its
// job, which with FERRIX_MODEL_JOBS=1 replays it alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/argument_walk.h"
#include "job/copy_job.h"
#include "platform/platform.h"
#include "random_jobs.h"
#include "run/run_state.h"

namespace ferrix {
namespace {

constexpr std::int64_t kKiB = 1024;

// A file's bytes, and whether it exists at all.
struct FileImage {
  bool exists = false;
  std::vector<unsigned char> bytes;
};

// Bytes of `size` that are zero except in a few extents of random data,
// written as a sparse file at `path` where the file system makes one.
FileImage SparseFile(std::mt19937_64& random, std::int64_t size,
                     const std::string& path) {
  FileImage image{
      true, std::vector<unsigned char>(static_cast<std::size_t>(size), 0)};
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || ftruncate(fd, size) != 0) return {};
  for (int extent = Pick(random, 0, 4); extent > 0 && size > 0; --extent) {
    std::int64_t first = Pick(random, 0, size - 1);
    std::int64_t count =
        Pick(random, 1, std::min<std::int64_t>(size - first, 300 * kKiB));
    std::vector<unsigned char> data = RandomBytes(random, count);
    std::copy(data.begin(), data.end(), image.bytes.begin() + first);
    if (pwrite(fd, data.data(), data.size(), first) != count) return {};
  }
  close(fd);
  return image;
}

struct CopyJobCase {
  std::uint64_t seed = 0;
  FileImage source, dest;
  std::int64_t s = 0, l = 0, d = 0;
  bool append = false;
  std::vector<std::string> arguments;

  std::string Describe() const {
    std::ostringstream text;
    text << "seed " << seed << ": source " << source.bytes.size()
         << " bytes, destination "
         << (dest.exists ? std::to_string(dest.bytes.size()) + " bytes"
                         : std::string("new"))
         << "; arguments";
    for (const std::string& argument : arguments) text << ' ' << argument;
    return text.str();
  }
};

CopyJobCase DrawCase(std::uint64_t seed, const std::string& source,
                     const std::string& dest) {
  std::mt19937_64 random(seed);
  CopyJobCase job;
  job.seed = seed;
  std::int64_t size = OneIn(random, 30)  ? 0
                      : OneIn(random, 4) ? Pick(random, 1, 100)
                                         : Pick(random, 1, 1024 * kKiB);
  job.source = SparseFile(random, size, source);
  unlink(dest.c_str());
  if (!OneIn(random, 4)) {
    job.dest = SparseFile(random, Pick(random, 0, 1100 * kKiB), dest);
  }
  job.arguments = {source, dest};
  if (!OneIn(random, 3)) {
    // Now and then at or past the end, which the program refuses.
    job.s = OneIn(random, 12)
                ? size + Pick(random, 0, 10)
                : Pick(random, 0, std::max<std::int64_t>(size - 1, 0));
    job.arguments.push_back("-s");
    job.arguments.push_back(std::to_string(job.s));
  }
  if (!OneIn(random, 3)) {
    std::int64_t available = std::max<std::int64_t>(size - job.s, 1);
    switch (Pick(random, 0, 5)) {
      case 0:
        job.l = available;  // exactly up to the end
        break;
      case 1:
        job.l = available + Pick(random, 1, 70 * kKiB);
        break;
      default:
        job.l = Pick(random, 1, available);
    }
    job.arguments.push_back("-l" + std::to_string(job.l));
  }
  if (OneIn(random, 6)) {
    job.append = true;
    job.arguments.push_back("-deof");
  } else if (!OneIn(random, 3)) {
    std::int64_t old_size = static_cast<std::int64_t>(job.dest.bytes.size());
    job.d = Pick(random, 0, old_size + 200 * kKiB);
    job.arguments.push_back("-d");
    job.arguments.push_back(std::to_string(job.d));
  }
  if (OneIn(random, 5)) job.arguments.push_back("-progress");
  return job;
}

struct Expected {
  int exit_code = 0;
  std::string printed;
  FileImage dest;
};

Expected Model(const CopyJobCase& job) {
  Expected expected;
  expected.dest = job.dest;
  const std::int64_t size = static_cast<std::int64_t>(job.source.bytes.size());
  if (job.s >= size) {
    expected.exit_code = 1;
    expected.printed = "*** ERROR: Source offset beyond end of file !\r\n";
    return expected;
  }
  std::int64_t length = size - job.s;
  if (job.l > length) {
    expected.printed =
        "*** Warning: Length shortend to source size minus source offset "
        "!\r\n";
  } else if (job.l > 0) {
    length = job.l;
  }
  std::vector<unsigned char>& bytes = expected.dest.bytes;
  const std::int64_t at =
      job.append ? static_cast<std::int64_t>(bytes.size()) : job.d;
  expected.dest.exists = true;
  if (static_cast<std::int64_t>(bytes.size()) < at + length) {
    bytes.resize(static_cast<std::size_t>(at + length), 0);
  }
  std::copy_n(job.source.bytes.begin() + job.s, length, bytes.begin() + at);
  return expected;
}

std::optional<std::string> Disagreement(const Expected& expected, int exit_code,
                                        const std::string& printed,
                                        const FileImage& dest) {
  if (exit_code != expected.exit_code) {
    return "exit code " + std::to_string(exit_code) + ", expected " +
           std::to_string(expected.exit_code);
  }
  if (printed != expected.printed) {
    return "printed \"" + printed + "\", expected \"" + expected.printed + "\"";
  }
  if (dest.exists != expected.dest.exists) {
    return dest.exists ? "the destination was made" : "no destination";
  }
  const auto& want = expected.dest.bytes;
  if (dest.bytes.size() != want.size()) {
    return "destination of " + std::to_string(dest.bytes.size()) +
           " bytes, expected " + std::to_string(want.size());
  }
  auto [got_at, want_at] =
      std::mismatch(dest.bytes.begin(), dest.bytes.end(), want.begin());
  if (got_at != dest.bytes.end()) {
    return "destination byte " + std::to_string(got_at - dest.bytes.begin()) +
           " is " + std::to_string(*got_at) + ", expected " +
           std::to_string(*want_at);
  }
  return std::nullopt;
}

TEST(CopyModel, RandomCopiesLeaveTheModelsBytes) {
  ScratchDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string source = dir.path() + "/source.bin";
  const std::string dest = dir.path() + "/dest.bin";
  const std::string printed = dir.path() + "/printed";
  const JobSeeds seeds = SeedsFromEnvironment(150);
  for (std::uint64_t seed = seeds.first; seed < seeds.first + seeds.count;
       ++seed) {
    CopyJobCase job = DrawCase(seed, source, dest);
    ASSERT_TRUE(job.source.exists) << "cannot make " << source;
    Expected expected = Model(job);
    int exit_code = RunInProcess(printed, [&] {
      run = RunState{};
      std::vector<std::string> words = {"ferrix"};
      words.insert(words.end(), job.arguments.begin(), job.arguments.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      StartPlatform(static_cast<int>(words.size()), argv.data());
      WalkArguments();
      RequireBothNames();
      return RunCopyJob();
    });
    FileImage got{access(dest.c_str(), F_OK) == 0, ReadAll(dest)};
    std::optional<std::string> wrong =
        Disagreement(expected, exit_code, ReadText(printed), got);
    if (wrong) {
      ADD_FAILURE() << job.Describe() << "\n"
                    << *wrong << "\nReplay: FERRIX_MODEL_SEED=" << seed
                    << " FERRIX_MODEL_JOBS=1";
      return;
    }
  }
}

}  // namespace
}  // namespace ferrix
