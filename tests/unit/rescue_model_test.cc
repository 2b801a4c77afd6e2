// Random rescues checked against a model of what they must leave behind.
//
// Each job draws a medium (its size, sector size, bad, flaky and slow
// sectors, and sometimes an end before its size), a range (-s, -l, -d),
// -retries, an old destination and whether a map is kept; then it runs the
// rescue, stopped at a random read a few times and resumed, and after each
// run compares the destination's bytes, the map, the lines printed and the
// exit code with what the medium allows. The model states the contract
// only, never the order of the reads: every byte the run holds as done is
// the source's, every unreadable or untried byte keeps the destination's
// old byte (a zero beyond its old end), a good sector is never unreadable,
// a finished run settles every byte, and the report lists exactly the
// unreadable ranges with their total.
//
// Each run goes through the program's own rescue (the map file, the
// destination file, the report and the stop request), in a child process,
// since the report ends the run as the program does: a simulated medium
// stands for the source, and raises the stop signal at the chosen read.
//
// FERRIX_MODEL_JOBS=N runs N jobs instead of the suite's few hundred, and
// FERRIX_MODEL_SEED=S starts from seed S; a failure names the seed of its
// job, which with FERRIX_MODEL_JOBS=1 replays it alone.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plan/copy_range.h"
#include "plan/plan.h"
#include "platform/platform.h"
#include "random_jobs.h"
#include "rescue/medium.h"
#include "rescue/rescue_run.h"
#include "run/end_run.h"
#include "run/run_state.h"

namespace ferrix {
namespace {

constexpr int kAlwaysBad = INT_MAX;
constexpr std::int64_t kKiB = 1024;

// What the medium remembers across the runs of a job, which are child
// processes: a real disk's flaky sectors do not heal between two runs.
struct SharedState {
  long reads;
  bool stop_raised;
  // A read found the medium's end.
  bool ended;
};

// The reads each sector still fails, which follow the SharedState.
int* FailsLeft(SharedState* shared) {
  return reinterpret_cast<int*>(shared + 1);
}

// The medium of a job: the bytes it holds, and for each sector how many of
// its reads fail (0: none, kAlwaysBad: all) and whether reads that reach it
// deliver only up to its end, as a slow drive hands over a short count.
struct MediumLayout {
  std::vector<unsigned char> bytes;
  int sector = 512;
  std::vector<int> fails;
  std::vector<bool> slow;
  // Reads from here on find the end, as of a source cut short meanwhile.
  std::int64_t ends_at = 0;

  std::int64_t size() const { return static_cast<std::int64_t>(bytes.size()); }
  std::int64_t Sectors() const { return (size() + sector - 1) / sector; }
  int FailsOf(std::int64_t at) const {
    return fails[static_cast<std::size_t>(at / sector)];
  }
};

class ModelMedium : public Medium {
 public:
  ModelMedium(const MediumLayout& layout, SharedState* shared, long stop_at)
      : layout_(layout), shared_(shared), stop_at_(stop_at) {}

  int SectorSize() override { return layout_.sector; }

  int Read(std::int64_t at, unsigned char* buffer, int count) override {
    if (++shared_->reads == stop_at_) {
      shared_->stop_raised = true;
      // As a user's Ctrl-C comes: to the process, whose own thread takes
      // it; the stop holds from the next read on.
      kill(getpid(), SIGINT);
      while (!StopRequested()) usleep(100);
    }
    if (at >= layout_.ends_at || count <= 0) {
      shared_->ended = true;
      return 0;
    }
    const std::int64_t z = layout_.sector;
    std::int64_t end = std::min(layout_.ends_at, at + count);
    for (std::int64_t s = at / z; s * z < end; ++s) {
      if (layout_.slow[static_cast<std::size_t>(s)]) {
        end = std::min(end, (s + 1) * z);
        break;
      }
    }
    bool fails = false;
    for (std::int64_t s = at / z; s * z < end; ++s) {
      int& left = FailsLeft(shared_)[s];
      if (left > 0) {
        fails = true;
        if (left != kAlwaysBad) --left;
      }
    }
    if (fails) return -1;
    std::memcpy(buffer, layout_.bytes.data() + at,
                static_cast<std::size_t>(end - at));
    return static_cast<int>(end - at);
  }

 private:
  const MediumLayout& layout_;
  SharedState* shared_;
  long stop_at_;
};

struct Job {
  std::uint64_t seed = 0;
  MediumLayout medium;
  std::int64_t s = 0, l = 0, d = 0;
  int retries = 0;
  bool with_map = false;
  bool dest_exists = false;
  std::vector<unsigned char> old_dest;
  // The read at which each run but the last is stopped.
  std::vector<long> stops;

  std::string Describe() const {
    std::ostringstream text;
    int always = 0, flaky = 0, slow = 0;
    for (std::size_t i = 0; i < medium.fails.size(); ++i) {
      always += medium.fails[i] == kAlwaysBad;
      flaky += medium.fails[i] > 0 && medium.fails[i] != kAlwaysBad;
      slow += medium.slow[i];
    }
    text << "seed " << seed << ": size " << medium.size() << ", sector "
         << medium.sector << ", " << always << " bad, " << flaky << " flaky, "
         << slow << " slow sectors, ends at " << medium.ends_at << "; -s " << s
         << " -l " << l << " -d " << d << " -retries " << retries
         << (with_map ? " -map" : "") << "; destination "
         << (dest_exists ? std::to_string(old_dest.size()) + " bytes"
                         : std::string("new"))
         << "; stops at reads";
    for (long stop : stops) text << ' ' << stop;
    return text.str();
  }
};

Job DrawJob(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Job job;
  job.seed = seed;
  MediumLayout& m = job.medium;
  static constexpr int kSectors[] = {512, 1024, 2048, 4096};
  m.sector = kSectors[Pick(random, 0, 3)];
  std::int64_t size;
  switch (Pick(random, 0, 19)) {
    case 0:
    case 1:
      size = Pick(random, 1, 3 * m.sector);
      break;
    case 2:
      size = Pick(random, 1 * kKiB * kKiB, 5 * kKiB * kKiB / 2);
      break;
    default:
      size = Pick(random, 1, 320 * kKiB);
  }
  m.bytes = RandomBytes(random, size);
  std::int64_t sectors = m.Sectors();
  m.fails.assign(static_cast<std::size_t>(sectors), 0);
  m.slow.assign(static_cast<std::size_t>(sectors), false);
  // Areas of bad or flaky sectors: mostly small, now and then wide enough
  // that the rescue reads around them in large blocks.
  for (int area = Pick(random, 0, 5); area > 0; --area) {
    std::int64_t first = Pick(random, 0, sectors - 1);
    std::int64_t count =
        OneIn(random, 6) ? Pick(random, 1, sectors) : Pick(random, 1, 12);
    int fails =
        OneIn(random, 3) ? static_cast<int>(Pick(random, 1, 3)) : kAlwaysBad;
    for (std::int64_t s = first; s < std::min(sectors, first + count); ++s) {
      m.fails[static_cast<std::size_t>(s)] = fails;
    }
  }
  for (int slow = Pick(random, 0, 4); slow > 0; --slow) {
    m.slow[static_cast<std::size_t>(Pick(random, 0, sectors - 1))] = true;
  }
  m.ends_at = OneIn(random, 10) ? Pick(random, 0, size - 1) : size;

  job.s = OneIn(random, 2) ? 0 : Pick(random, 0, size - 1);
  switch (Pick(random, 0, 3)) {
    case 0:
      job.l = 0;  // up to the end
      break;
    case 1:
      job.l = Pick(random, 1, size - job.s + 4 * kKiB);  // may be shortened
      break;
    default:
      job.l = Pick(random, 1, size - job.s);
  }
  job.d = OneIn(random, 2) ? 0 : Pick(random, 0, size + 70 * kKiB);
  job.retries = static_cast<int>(OneIn(random, 2) ? 0 : Pick(random, 1, 3));
  job.with_map = !OneIn(random, 3);
  job.dest_exists = !OneIn(random, 4);
  if (job.dest_exists) {
    job.old_dest = RandomBytes(
        random,
        OneIn(random, 4) ? 0 : Pick(random, 1, job.d + size + 70 * kKiB));
  }
  // Roughly the reads of a run, so that a stop falls anywhere in it.
  std::int64_t failing = 0;
  for (int fails : m.fails) failing += fails != 0;
  std::int64_t reads = size / (64 * kKiB) + 3 * failing + 4;
  for (int stop = Pick(random, 0, 3); stop > 0; --stop) {
    job.stops.push_back(Pick(random, 1, reads + reads / 4));
  }
  return job;
}

// What one run left behind.
struct Outcome {
  int exit_code = -1;
  std::string printed;
  std::vector<unsigned char> dest;
  std::string map_text;
  bool stop_raised = false;
  bool ended = false;
};

class RescueModel : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    source_ = dir_.path() + "/disk.img";
    dest_ = dir_.path() + "/rescued.img";
    map_ = dir_.path() + "/rescued.map";
    printed_ = dir_.path() + "/printed";
  }

  // Runs the rescue of `job` once, in a child process, through the steps
  // of the copy job: the range settled, the map loaded, the destination
  // opened and placed, the rescue, the close, the report.
  Outcome RunOnce(const Job& job, SharedState* shared, long stop_at) {
    shared->reads = 0;
    shared->stop_raised = false;
    shared->ended = false;
    Outcome outcome;
    // A rescue that never ends is a failure of its own job.
    outcome.exit_code = RunInChild(printed_, 30, [&] {
      try {
        RescueSteps(job, shared, stop_at);
      } catch (const RunFailure& failure) {
        ReportFailure(failure);
        EndRun(1);
      }
      CloseRunFiles();
      EndRun(0);
    });
    outcome.printed = ReadText(printed_);
    outcome.dest = ReadAll(dest_);
    if (job.with_map) outcome.map_text = ReadText(map_);
    outcome.stop_raised = shared->stop_raised;
    outcome.ended = shared->ended;
    return outcome;
  }

  void RescueSteps(const Job& job, SharedState* shared, long stop_at) {
    run = RunState{};
    run.rescue = true;
    run.sourceName = run.sourceTyped = source_;
    run.destName = run.destTyped = dest_;
    if (job.with_map) run.mapName = map_;
    run.retries = job.retries;
    run.sourceFile = OpenForReading(source_);
    run.sourceOffset = job.s;
    run.destOffset = job.d;
    SourceRange range = SettleRange(job.medium.size(), job.s, job.l);
    ByteRange domain = RescueDomain(job.s, range.length);
    RescueState state = job.with_map
                            ? LoadRescueMap(job.medium.size(), domain).state
                            : NewRescue(job.medium.size(), domain);
    run.destFile =
        FileExists(dest_) ? OpenForWriting(dest_) : CreateForWriting(dest_);
    PlanFacts facts;
    facts.source_offset = job.s;
    facts.dest_offset = job.d;
    facts.rescue = true;
    facts.range = range;
    facts.dest_size = FileSizeOf(run.destFile);
    facts.map.given = job.with_map;
    Plan plan = MakePlan(facts).plan;
    if (plan.gap > 0 && ftruncate(run.destFile, plan.dest_first) != 0) {
      _exit(99);
    }
    ModelMedium medium(job.medium, shared, stop_at);
    RescueTransfer(state, plan, medium, nullptr);
    CloseFile(run.destFile);
    run.destFile = NoFile;
    WarnUnreadable(state);
    ReportUnreadable(state);
  }

  ScratchDirectory dir_;
  std::string source_, dest_, map_, printed_;
};

// The state of each source byte as a map text gives it, one character per
// byte; empty when the text is no map of a source of `size` bytes.
std::string StatesOfMap(const std::string& text, std::int64_t size) {
  std::istringstream lines(text);
  std::string line;
  std::string states;
  bool status_seen = false;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string first, second, third;
    fields >> first >> second >> third;
    if (!status_seen) {
      status_seen = true;  // position, phase, pass
      continue;
    }
    std::int64_t at = std::stoll(first, nullptr, 0);
    std::int64_t count = std::stoll(second, nullptr, 0);
    if (at != static_cast<std::int64_t>(states.size()) || count <= 0 ||
        third.size() != 1 ||
        std::string("?*/-+").find(third) == std::string::npos) {
      return "";
    }
    states.append(static_cast<std::size_t>(count), third[0]);
  }
  return static_cast<std::int64_t>(states.size()) == size ? states : "";
}

struct Report {
  std::vector<ByteRange> unreadable;  // from the warnings, in order
  std::string error;                  // the error line's text, or empty
  bool well_formed = true;
};

// Splits what a run printed into its warnings of unreadable ranges and its
// error line.
Report ParseReport(const std::string& printed, const std::string& name) {
  Report report;
  const std::string warning = "*** Warning: Cannot read bytes ";
  const std::string tail = " of \"" + name + "\" !";
  std::size_t at = 0;
  while (at < printed.size()) {
    std::size_t end = printed.find("\r\n", at);
    if (end == std::string::npos) {
      report.well_formed = false;
      break;
    }
    std::string line = printed.substr(at, end - at);
    at = end + 2;
    if (!report.error.empty()) {
      report.well_formed = false;  // nothing follows the error line
    } else if (line.rfind(warning, 0) == 0 && line.size() > tail.size() &&
               line.compare(line.size() - tail.size(), tail.size(), tail) ==
                   0) {
      std::istringstream numbers(line.substr(
          warning.size(), line.size() - warning.size() - tail.size()));
      std::int64_t first = -1, last = -1;
      std::string to;
      numbers >> first >> to >> last;
      if (to != "to" || first < 0 || last < first) report.well_formed = false;
      report.unreadable.push_back({first, last + 1});
    } else if (line.rfind("*** ERROR: ", 0) == 0) {
      report.error = line.substr(11);
    } else {
      report.well_formed = false;
    }
  }
  return report;
}

// The maximal runs of bytes in state `c` within [first, end) of `states`.
std::vector<ByteRange> RunsOf(const std::string& states, char c,
                              std::int64_t first, std::int64_t end) {
  std::vector<ByteRange> runs;
  for (std::int64_t i = first; i < end; ++i) {
    if (states[static_cast<std::size_t>(i)] != c) continue;
    if (!runs.empty() && runs.back().end == i) {
      runs.back().end = i + 1;
    } else {
      runs.push_back({i, i + 1});
    }
  }
  return runs;
}

std::string Text(const std::vector<ByteRange>& ranges) {
  std::string text;
  for (const ByteRange& r : ranges) {
    text += std::to_string(r.first) + "-" + std::to_string(r.end - 1) + " ";
  }
  return text;
}

// Compares one run's outcome with the model. `states_before` holds the
// map's states before the run ('?' everywhere without one), `dest_before`
// the destination before it (with `dest_existed`), and `*states_after` is
// set to the states the run leaves. Returns the first disagreement, or
// nothing.
std::optional<std::string> Disagreement(
    const Job& job, const Outcome& out, const std::string& states_before,
    const std::vector<unsigned char>& dest_before, const std::string& name,
    std::string* states_after) {
  const MediumLayout& m = job.medium;
  const std::int64_t n = m.size();
  const std::int64_t first = job.s;
  const std::int64_t end =
      first + std::max<std::int64_t>(SettleRange(n, job.s, job.l).length, 0);
  const std::int64_t length = end - first;
  const std::int64_t placed = std::max<std::int64_t>(
      static_cast<std::int64_t>(dest_before.size()), job.d);
  auto old_byte = [&](std::int64_t j) -> unsigned char {
    return j < static_cast<std::int64_t>(dest_before.size())
               ? dest_before[static_cast<std::size_t>(j)]
               : 0;
  };

  if (out.exit_code != 0 && out.exit_code != 1) {
    return "the run ended with " + std::to_string(out.exit_code) +
           " (128 + a signal: 142 is the alarm of a run that never ended)";
  }
  Report report = ParseReport(out.printed, name);
  if (!report.well_formed) return "printed lines out of form:\n" + out.printed;

  // The state of each source byte after the run. Without a map the report
  // tells the unreadable bytes and, after a stop, the span of those not
  // yet settled, whose others are unknown ('u').
  std::string states;
  if (job.with_map) {
    states = StatesOfMap(out.map_text, n);
    if (states.empty()) return "map malformed:\n" + out.map_text;
    for (std::int64_t i = 0; i < n; ++i) {
      char before = states_before[static_cast<std::size_t>(i)];
      char now = states[static_cast<std::size_t>(i)];
      bool inside = i >= first && i < end;
      if (now != before && (!inside || before == '+')) {
        return "map changed byte " + std::to_string(i) + " from " + before +
               " to " + now;
      }
    }
  } else {
    // Unknown bytes are 'u': done or not yet. After the source ended, every
    // byte the report does not name may be either.
    states.assign(static_cast<std::size_t>(n), '?');
    char rest = out.ended ? 'u' : '+';
    for (std::int64_t i = first; i < end; ++i) states[i] = rest;
    for (const ByteRange& r : report.unreadable) {
      if (r.first < first || r.end > end) return "unreadable range outside";
      for (std::int64_t i = r.first; i < r.end; ++i) states[i] = '-';
    }
    long long n, a, b;
    if (std::sscanf(report.error.c_str(),
                    "Interrupted; %lld bytes between %lld and %lld", &n, &a,
                    &b) == 3) {
      if (a < first || b >= end || a > b) return "interrupted span outside";
      for (std::int64_t i = a; i <= b; ++i) {
        if (states[i] != '-') states[i] = 'u';
      }
    }
  }
  *states_after = states;

  auto settled = [&](std::int64_t i) {
    char c = states[static_cast<std::size_t>(i)];
    return c == '+' || c == '-';
  };
  std::optional<ByteRange> unsettled;
  for (std::int64_t i = first; i < end; ++i) {
    if (settled(i)) continue;
    if (!unsettled) unsettled = ByteRange{i, i + 1};
    unsettled->end = i + 1;
  }

  // What the medium allows: a good sector is never unreadable, a byte
  // beyond the medium's end or in a sector that always fails never done.
  // A run that ends neither stopped nor at the source's end settles every
  // byte, and reads in the end a flaky sector that fails no more often
  // than the retries; a stop during the retries settles every byte too.
  const bool finished = !out.ended && !out.stop_raised && !unsettled;
  for (std::int64_t i = first; i < end; ++i) {
    char c = states[static_cast<std::size_t>(i)];
    int fails = m.FailsOf(i);
    if (c == '-' && fails == 0 && i < m.ends_at) {
      return "good byte " + std::to_string(i) + " held unreadable";
    }
    if (c == '+' && (fails == kAlwaysBad || i >= m.ends_at)) {
      return "byte " + std::to_string(i) + " held done, but cannot be read";
    }
    if (finished && fails <= job.retries && c != '+') {
      return "byte " + std::to_string(i) + " (failing " +
             std::to_string(fails) + " reads) not read in the end";
    }
  }
  if (!out.stop_raised && !out.ended && unsettled) {
    return "a run neither stopped nor ended left bytes " +
           std::to_string(unsettled->first) + " to " +
           std::to_string(unsettled->end - 1) + " unsettled";
  }

  // The report: the unreadable ranges in order, then the verdict. Without
  // a map, the span of an interrupted run was taken from the report above.
  std::vector<ByteRange> bad = RunsOf(states, '-', first, end);
  if (Text(bad) != Text(report.unreadable)) {
    return "unreadable ranges printed " + Text(report.unreadable) +
           "but the bytes hold " + Text(bad);
  }
  std::int64_t bad_bytes = 0;
  for (const ByteRange& r : bad) bad_bytes += r.end - r.first;
  std::string error;
  if (out.ended) {
    error = "Cannot read \"" + name + "\" !";
  } else if (unsettled) {
    // Without a map, which bytes of the span are open is known from the
    // report only: as many as it says, as long as the span holds them.
    std::int64_t open = 0;
    for (std::int64_t i = unsettled->first; i < unsettled->end; ++i) {
      if (states[static_cast<std::size_t>(i)] != '-') ++open;
    }
    long long told = 0;
    if (!job.with_map &&
        std::sscanf(report.error.c_str(), "Interrupted; %lld bytes", &told) ==
            1 &&
        told > 0 && told <= open) {
      open = told;
    } else if (job.with_map) {
      open = 0;
      for (std::int64_t i = unsettled->first; i < unsettled->end; ++i) {
        if (!settled(i)) ++open;
      }
    }
    error = "Interrupted; " + std::to_string(open) + " bytes between " +
            std::to_string(unsettled->first) + " and " +
            std::to_string(unsettled->end - 1) + " of \"" + name +
            "\" not yet tried !";
  } else if (bad_bytes > 0) {
    error = std::to_string(bad_bytes) + " bytes of \"" + name +
            "\" could not be read !";
  }
  if (report.error != error) {
    return "error line \"" + report.error + "\", expected \"" + error + "\"";
  }
  if (out.exit_code != (error.empty() ? 0 : 1)) {
    return "exit code " + std::to_string(out.exit_code);
  }

  // The destination: the source's byte where done, the old one elsewhere,
  // zero beyond its old end; as long as the range when every byte is
  // settled, and never longer.
  const std::int64_t size = static_cast<std::int64_t>(out.dest.size());
  const std::int64_t longest = std::max(placed, job.d + length);
  std::int64_t shortest = placed;
  if (!unsettled) shortest = longest;
  if (size < shortest || size > longest) {
    return "destination of " + std::to_string(size) + " bytes, expected " +
           std::to_string(shortest) + " to " + std::to_string(longest);
  }
  for (std::int64_t j = 0; j < size; ++j) {
    unsigned char got = out.dest[static_cast<std::size_t>(j)];
    std::int64_t i = first + (j - job.d);
    bool in_range = j >= job.d && i < end;
    char c = in_range ? states[static_cast<std::size_t>(i)] : '?';
    unsigned char source_byte =
        in_range ? m.bytes[static_cast<std::size_t>(i)] : 0;
    bool ok = c == '+'   ? got == source_byte
              : c == 'u' ? got == source_byte || got == old_byte(j)
                         : got == old_byte(j);
    if (!ok) {
      return "destination byte " + std::to_string(j) + " (source byte " +
             (in_range ? std::to_string(i) : std::string("none")) + ", state " +
             c + ") is " + std::to_string(got);
    }
  }
  return std::nullopt;
}

#ifdef FERRIX_SANITIZE
// Each run is a child process, and the sanitizers' shadow memory makes a
// fork costly: their build runs fewer jobs.
constexpr std::uint64_t kJobs = 60;
#else
constexpr std::uint64_t kJobs = 200;
#endif

TEST_F(RescueModel, RandomJobsLeaveWhatTheMediumAllows) {
  const JobSeeds seeds = SeedsFromEnvironment(kJobs);
  for (std::uint64_t seed = seeds.first; seed < seeds.first + seeds.count;
       ++seed) {
    Job job = DrawJob(seed);
    const MediumLayout& m = job.medium;
    const std::size_t sectors = static_cast<std::size_t>(m.Sectors());
    const std::size_t shared_size = sizeof(SharedState) + sectors * sizeof(int);
    void* memory = mmap(nullptr, shared_size, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = static_cast<SharedState*>(memory);
    std::copy(m.fails.begin(), m.fails.end(), FailsLeft(shared));

    unlink(dest_.c_str());
    unlink(map_.c_str());
    WriteAll(source_, {});
    ASSERT_EQ(truncate(source_.c_str(), m.size()), 0);
    if (job.dest_exists) WriteAll(dest_, job.old_dest);
    std::vector<unsigned char> dest = job.old_dest;
    std::string states(static_cast<std::size_t>(m.size()), '?');

    std::optional<std::string> wrong;
    for (std::size_t attempt = 0; attempt <= job.stops.size() && !wrong;
         ++attempt) {
      long stop_at = attempt < job.stops.size() ? job.stops[attempt] : -1;
      Outcome out = RunOnce(job, shared, stop_at);
      std::string after;
      wrong = Disagreement(job, out, states, dest, source_, &after);
      if (wrong) {
        *wrong = "run " + std::to_string(attempt + 1) + ": " + *wrong;
      }
      dest = std::move(out.dest);
      // Without a map, the next run starts from nothing again.
      if (job.with_map) states = std::move(after);
    }
    munmap(memory, shared_size);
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
