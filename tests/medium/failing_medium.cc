// A failing drive that any test can make: a FUSE file system that serves one
// disk image, disk.img, whose sectors fail where told, and beside it a file
// named stats that counts every read served so far. A loop device over
// disk.img makes it a block device.
//
//   failing_medium [OPTION...] MOUNTPOINT [FUSE-OPTION...]
//
//   --image=FILE        serve FILE, read and written in place; without it,
//                       --size=BYTES of pattern (byte i is i % 251), which
//                       refuses writes (EROFS)
//   --sector-size=N     the unit of every range below, and the size in
//                       which the disk is best read (st_blksize); 512 by
//                       default
//   --bad=RANGES        sectors whose reads fail (EIO); RANGES is a list of
//                       FIRST or FIRST-LAST, in sectors, both ends included,
//                       separated by commas
//   --flaky=RANGES      sectors that fail only their first --flaky-reads=N
//                       reads (1 by default), then read fine
//   --delay-ms=MS       how long a failed read takes, as on a drive that
//                       retries inside; good reads answer at once
//   --bad-write=RANGES  sectors whose writes fail (EIO)
//   --write-rate=BYTES  take at most BYTES a second of writes to disk.img,
//                       each write answered only once the medium at that
//                       rate would have taken it, as a slow stick does;
//                       serves disk.img around the page cache, as
//                       --direct-io does, so that the writes reach it as
//                       they are made
//   --fail-flush        closing and syncing disk.img after opening it for
//                       writing fail (EIO), as a network file system reports
//                       a write that failed after it was taken
//   --fail-sync         syncing disk.img after opening it for writing fails
//                       (EIO), while closing it succeeds: a write error
//                       that only a sync reports
//   --direct-io         serve disk.img around the page cache, so that every
//                       read reaches this program with the size asked for
//   --sync-only         hold every write to disk.img, as a disk's cache
//                       holds it, until disk.img is synced: only then does it
//                       reach FILE; reads see it meanwhile. Writing anything
//                       to the file power beside disk.img is a power cut: the
//                       writes still held are lost
//   --refuse-direct     take an open of disk.img for direct reads (O_DIRECT),
//                       but refuse every read through it (EINVAL), as a file
//                       system does whose direct reads need what the caller
//                       cannot know; such a read reaches no sector
//   --refuse-direct-open  refuse every open of disk.img for direct reads
//                       (EINVAL), as tmpfs does: the reads must go through
//                       the page cache
//
// A disk that lies, taking writes that it does not keep as written; each of
// these serves disk.img around the page cache, as --direct-io does, so that
// the lie shows to whoever reads the disk back rather than the kernel's copy
// of what was written:
//   --drop-writes=RANGES  sectors whose writes succeed but are dropped: the
//                       sectors keep what they held
//   --wrap-after=BYTES  a disk of that many bytes that claims to be larger
//                       (counterfeit flash): a byte at position P is read
//                       from and written to P modulo BYTES
//   --flip-bit=RANGES   sectors that read back with the lowest bit of their
//                       middle byte (sector-size / 2) flipped
//   --read-end=BYTES    reads end there, as at the end of the disk, though
//                       its size tells more and writes beyond are taken
//   --cached            serve the lying disk through the page cache after
//                       all, whose pages outlive every open, so that a plain
//                       read gets the bytes written rather than the lie
//
// A request fails as a whole when it touches a failing sector, as a drive
// fails a whole command. Every request counts one read of each sector it
// touches. stats holds "reads N" (requests), "failed_reads N",
// "refused_reads N" (refused by --refuse-direct, counted apart), "clock_ms T"
// (milliseconds since the mount), then one line "sector S N T" for each
// sector read N times, N > 0, in order of S, where T is the clock when it
// was first read in a request that succeeded, or "-" when none did; so a
// benchmark can tell when all good data had been read.
//
// The file system runs single-threaded, so requests are served one at a time.
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char* kDiskPath = "/disk.img";
constexpr const char* kStatsPath = "/stats";
constexpr const char* kPowerPath = "/power";

struct Range {
  std::int64_t first;
  std::int64_t last;
};

struct HeldWrite {
  std::int64_t offset;
  std::string bytes;
};

struct SectorCounts {
  std::int64_t reads = 0;
  std::int64_t good_at_ms = -1;
};

struct Medium {
  int image = -1;
  std::int64_t size = 0;
  std::int64_t sector_size = 512;
  std::vector<Range> bad;
  std::vector<Range> flaky;
  int flaky_reads = 1;
  int delay_ms = 0;
  std::vector<Range> bad_write;
  std::int64_t write_rate = 0;
  // When the medium at write_rate will have taken the writes so far.
  std::chrono::steady_clock::time_point writes_taken;
  bool fail_flush = false;
  bool fail_sync = false;
  bool direct_io = false;
  bool sync_only = false;
  std::vector<HeldWrite> held;
  std::vector<Range> drop_writes;
  std::int64_t wrap_after = 0;
  std::vector<Range> flip_bit;
  std::int64_t read_end = -1;
  bool keep_cache = false;
  bool refuse_direct = false;
  bool refuse_direct_open = false;

  std::chrono::steady_clock::time_point start =
      std::chrono::steady_clock::now();
  std::int64_t reads = 0;
  std::int64_t failed_reads = 0;
  std::int64_t refused_reads = 0;
  std::map<std::int64_t, SectorCounts> sectors;
};

Medium medium;

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "failing_medium: %s\n", why);
  std::exit(2);
}

std::int64_t Number(std::string_view text, const char* option) {
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(copy.c_str(), &end, 10);
  if (copy.empty() || *end != '\0' || errno != 0 || value < 0) {
    Usage((std::string("bad number in ") + option).c_str());
  }
  return value;
}

std::vector<Range> Ranges(std::string_view text, const char* option) {
  std::vector<Range> ranges;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    std::size_t dash = item.find('-');
    Range range;
    range.first = Number(item.substr(0, dash), option);
    range.last = dash == std::string_view::npos
                     ? range.first
                     : Number(item.substr(dash + 1), option);
    if (range.last < range.first) Usage("a range ends before it starts");
    ranges.push_back(range);
    text = comma == std::string_view::npos ? "" : text.substr(comma + 1);
  }
  return ranges;
}

bool InAny(const std::vector<Range>& ranges, std::int64_t sector) {
  for (const Range& range : ranges) {
    if (sector >= range.first && sector <= range.last) return true;
  }
  return false;
}

// The sectors that the bytes [offset, offset + count) touch.
Range SectorsOf(std::int64_t offset, std::int64_t count) {
  return {offset / medium.sector_size,
          (offset + count - 1) / medium.sector_size};
}

std::int64_t ClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - medium.start)
      .count();
}

std::string StatsText() {
  std::string text = "reads " + std::to_string(medium.reads) +
                     "\nfailed_reads " + std::to_string(medium.failed_reads) +
                     "\nrefused_reads " + std::to_string(medium.refused_reads) +
                     "\nclock_ms " + std::to_string(ClockMs()) + "\n";
  for (const auto& [sector, counts] : medium.sectors) {
    text += "sector " + std::to_string(sector) + " " +
            std::to_string(counts.reads) + " " +
            (counts.good_at_ms < 0 ? "-" : std::to_string(counts.good_at_ms)) +
            "\n";
  }
  return text;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
  } else if (std::strcmp(path, kDiskPath) == 0) {
    st->st_mode = S_IFREG | (medium.image == -1 ? 0444 : 0644);
    st->st_nlink = 1;
    st->st_size = medium.size;
    // The unit in which the disk reads, as a CD's file system names 2048.
    st->st_blksize = static_cast<blksize_t>(medium.sector_size);
  } else if (std::strcmp(path, kStatsPath) == 0) {
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(StatsText().size());
  } else if (std::strcmp(path, kPowerPath) == 0) {
    st->st_mode = S_IFREG | 0222;
    st->st_nlink = 1;
  } else {
    return -ENOENT;
  }
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
            fuse_file_info*, fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  for (const char* name :
       {".", "..", kDiskPath + 1, kStatsPath + 1, kPowerPath + 1}) {
    fill(buffer, name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

// The bits of a disk.img handle.
constexpr std::uint64_t kWriting = 1;
constexpr std::uint64_t kDirect = 2;

int Open(const char* path, fuse_file_info* fi) {
  bool writing = (fi->flags & O_ACCMODE) != O_RDONLY;
  if (std::strcmp(path, kStatsPath) == 0) {
    if (writing) return -EACCES;
    // A snapshot, so that a reader sees one consistent set of counts.
    fi->fh = reinterpret_cast<std::uint64_t>(new std::string(StatsText()));
    fi->direct_io = 1;
    return 0;
  }
  if (std::strcmp(path, kPowerPath) == 0) return writing ? 0 : -EACCES;
  if (std::strcmp(path, kDiskPath) != 0) return -ENOENT;
  if (writing && medium.image == -1) return -EROFS;
  if (medium.refuse_direct_open && (fi->flags & O_DIRECT) != 0) return -EINVAL;
  // Flush, fsync and read are not told how the file was opened; the
  // handle says.
  fi->fh = (writing ? kWriting : 0) | ((fi->flags & O_DIRECT) ? kDirect : 0);
  fi->direct_io = medium.direct_io;
  fi->keep_cache = medium.keep_cache;
  return 0;
}

int ReadStats(char* buffer, size_t count, off_t offset, fuse_file_info* fi) {
  const std::string& text = *reinterpret_cast<std::string*>(fi->fh);
  if (offset >= static_cast<off_t>(text.size())) return 0;
  size_t n = std::min(count, text.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, text.data() + offset, n);
  return static_cast<int>(n);
}

// Where the disk really holds the byte it shows at `at`.
std::int64_t Held(std::int64_t at) {
  return medium.wrap_after > 0 ? at % medium.wrap_after : at;
}

// How many of `count` bytes from `at` lie where the disk holds them in one
// stretch: up to the point where it wraps around.
size_t Piece(std::int64_t at, size_t count) {
  if (medium.wrap_after == 0) return count;
  return static_cast<size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(count),
                             medium.wrap_after - at % medium.wrap_after));
}

// Flips the lowest bit of the middle byte of each sector of --flip-bit
// that the `count` bytes read from `offset` hold.
void FlipBits(char* buffer, size_t count, off_t offset) {
  if (count == 0) return;
  Range sectors = SectorsOf(offset, static_cast<std::int64_t>(count));
  for (std::int64_t s = sectors.first; s <= sectors.last; ++s) {
    std::int64_t at = s * medium.sector_size + medium.sector_size / 2;
    if (InAny(medium.flip_bit, s) && at >= offset &&
        at < offset + static_cast<std::int64_t>(count)) {
      buffer[at - offset] ^= 1;
    }
  }
}

// Whether a request over these sectors fails; counts the read either way.
bool ReadFails(Range sectors) {
  bool fails = false;
  ++medium.reads;
  for (std::int64_t s = sectors.first; s <= sectors.last; ++s) {
    std::int64_t done_before = medium.sectors[s].reads++;
    if (InAny(medium.bad, s) ||
        (InAny(medium.flaky, s) && done_before < medium.flaky_reads)) {
      fails = true;
    }
  }
  if (fails) {
    ++medium.failed_reads;
    return true;
  }
  std::int64_t now = ClockMs();
  for (std::int64_t s = sectors.first; s <= sectors.last; ++s) {
    if (medium.sectors[s].good_at_ms < 0) medium.sectors[s].good_at_ms = now;
  }
  return false;
}

int Read(const char* path, char* buffer, size_t count, off_t offset,
         fuse_file_info* fi) {
  if (std::strcmp(path, kStatsPath) == 0) {
    return ReadStats(buffer, count, offset, fi);
  }
  if (medium.refuse_direct && (fi->fh & kDirect) != 0) {
    ++medium.refused_reads;
    return -EINVAL;
  }
  std::int64_t end = medium.read_end < 0
                         ? medium.size
                         : std::min(medium.size, medium.read_end);
  if (offset >= end) return 0;
  count = static_cast<size_t>(std::min<std::int64_t>(count, end - offset));
  if (count == 0) return 0;
  if (ReadFails(SectorsOf(offset, count))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(medium.delay_ms));
    return -EIO;
  }
  if (medium.image == -1) {
    for (size_t i = 0; i < count; ++i) {
      buffer[i] = static_cast<char>(Held(offset + i) % 251);
    }
    FlipBits(buffer, count, offset);
    return static_cast<int>(count);
  }
  size_t done = 0;
  while (done < count) {
    std::int64_t at = offset + static_cast<std::int64_t>(done);
    ssize_t n =
        pread(medium.image, buffer + done, Piece(at, count - done), Held(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  // The writes still held, in the order they came, over what FILE holds.
  for (const HeldWrite& write : medium.held) {
    std::int64_t first = std::max<std::int64_t>(write.offset, offset);
    std::int64_t end =
        std::min<std::int64_t>(write.offset + write.bytes.size(),
                               offset + static_cast<std::int64_t>(done));
    if (first < end) {
      std::memcpy(buffer + (first - offset),
                  write.bytes.data() + (first - write.offset),
                  static_cast<size_t>(end - first));
    }
  }
  FlipBits(buffer, done, offset);
  return static_cast<int>(done);
}

int WriteToImage(const char* buffer, size_t count, off_t offset) {
  size_t done = 0;
  while (done < count) {
    std::int64_t at = offset + static_cast<std::int64_t>(done);
    // A sector at a time where writes are dropped, so that its neighbours
    // still take theirs.
    size_t piece = Piece(at, count - done);
    if (!medium.drop_writes.empty()) {
      piece = std::min<size_t>(
          piece,
          static_cast<size_t>(medium.sector_size - at % medium.sector_size));
      if (InAny(medium.drop_writes, at / medium.sector_size)) {
        done += piece;
        continue;
      }
    }
    ssize_t n = pwrite(medium.image, buffer + done, piece, Held(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? -EIO : -errno;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

// Waits until the medium, taking write_rate bytes a second from the first
// write on, has taken `count` bytes more.
void Pace(std::size_t count) {
  auto now = std::chrono::steady_clock::now();
  medium.writes_taken = std::max(medium.writes_taken, now) +
                        std::chrono::microseconds(
                            static_cast<std::int64_t>(count) * 1000000 /
                            medium.write_rate);
  std::this_thread::sleep_until(medium.writes_taken);
}

int Write(const char* path, const char* buffer, size_t count, off_t offset,
          fuse_file_info*) {
  if (std::strcmp(path, kPowerPath) == 0) {
    medium.held.clear();
    return static_cast<int>(count);
  }
  if (count == 0) return 0;
  // A drive has no room past its last sector.
  if (offset + static_cast<std::int64_t>(count) > medium.size) return -ENOSPC;
  Range sectors = SectorsOf(offset, count);
  for (std::int64_t s = sectors.first; s <= sectors.last; ++s) {
    if (InAny(medium.bad_write, s)) return -EIO;
  }
  if (medium.write_rate > 0) Pace(count);
  if (medium.sync_only) {
    medium.held.push_back({offset, std::string(buffer, count)});
    return static_cast<int>(count);
  }
  return WriteToImage(buffer, count, offset);
}

bool OpenForWriting(const fuse_file_info* fi) {
  return (fi->fh & kWriting) != 0;
}

int Flush(const char* path, fuse_file_info* fi) {
  if (std::strcmp(path, kDiskPath) == 0 && medium.fail_flush &&
      OpenForWriting(fi)) {
    return -EIO;
  }
  return 0;
}

int Fsync(const char* path, int, fuse_file_info* fi) {
  if (std::strcmp(path, kDiskPath) != 0 || medium.image == -1) return 0;
  if ((medium.fail_flush || medium.fail_sync) && OpenForWriting(fi)) {
    return -EIO;
  }
  for (const HeldWrite& write : medium.held) {
    int result = WriteToImage(write.bytes.data(), write.bytes.size(),
                              static_cast<off_t>(write.offset));
    if (result < 0) return result;
  }
  medium.held.clear();
  return fdatasync(medium.image) == 0 ? 0 : -errno;
}

int Release(const char* path, fuse_file_info* fi) {
  if (std::strcmp(path, kStatsPath) == 0) {
    delete reinterpret_cast<std::string*>(fi->fh);
  }
  return 0;
}

// Takes this program's own options from the front of the command line and
// hands the rest, with the options that every mount needs, to FUSE.
std::vector<char*> TakeOptions(int argc, char** argv) {
  std::string image;
  bool cached = false;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    std::string_view arg = argv[i];
    std::size_t equals = arg.find('=');
    std::string_view name = arg.substr(0, equals);
    std::string_view value =
        equals == std::string_view::npos ? "" : arg.substr(equals + 1);
    if (name == "--image") {
      image = value;
    } else if (name == "--size") {
      medium.size = Number(value, argv[i]);
    } else if (name == "--sector-size") {
      medium.sector_size = Number(value, argv[i]);
    } else if (name == "--bad") {
      medium.bad = Ranges(value, argv[i]);
    } else if (name == "--flaky") {
      medium.flaky = Ranges(value, argv[i]);
    } else if (name == "--flaky-reads") {
      medium.flaky_reads = static_cast<int>(Number(value, argv[i]));
    } else if (name == "--delay-ms") {
      medium.delay_ms = static_cast<int>(Number(value, argv[i]));
    } else if (name == "--bad-write") {
      medium.bad_write = Ranges(value, argv[i]);
    } else if (name == "--write-rate") {
      medium.write_rate = Number(value, argv[i]);
      if (medium.write_rate == 0) Usage("--write-rate needs a rate above 0");
      medium.direct_io = true;
    } else if (name == "--fail-flush") {
      medium.fail_flush = true;
    } else if (name == "--fail-sync") {
      medium.fail_sync = true;
    } else if (name == "--direct-io") {
      medium.direct_io = true;
    } else if (name == "--sync-only") {
      medium.sync_only = true;
    } else if (name == "--drop-writes") {
      medium.drop_writes = Ranges(value, argv[i]);
      medium.direct_io = true;
    } else if (name == "--wrap-after") {
      medium.wrap_after = Number(value, argv[i]);
      if (medium.wrap_after == 0) Usage("--wrap-after needs a size above 0");
      medium.direct_io = true;
    } else if (name == "--flip-bit") {
      medium.flip_bit = Ranges(value, argv[i]);
      medium.direct_io = true;
    } else if (name == "--read-end") {
      medium.read_end = Number(value, argv[i]);
      medium.direct_io = true;
    } else if (name == "--cached") {
      cached = true;
    } else if (name == "--refuse-direct") {
      medium.refuse_direct = true;
    } else if (name == "--refuse-direct-open") {
      medium.refuse_direct_open = true;
    } else {
      Usage((std::string("unknown option ") + argv[i]).c_str());
    }
  }
  if (cached) {
    medium.direct_io = false;
    medium.keep_cache = true;
  }
  if (i == argc) Usage("no mount point");
  if (medium.sector_size <= 0) Usage("the sector size must be positive");
  if (!image.empty()) {
    medium.image = open(image.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st;
    if (medium.image == -1 || fstat(medium.image, &st) != 0) {
      Usage(("cannot open " + image + ": " + std::strerror(errno)).c_str());
    }
    medium.size = st.st_size;
  }
  static char single_threaded[] = "-s";
  static char option[] = "-o";
  static char names[] = "fsname=failing_medium,subtype=failing_medium";
  std::vector<char*> args = {argv[0], single_threaded, option, names};
  args.insert(args.end(), argv + i, argv + argc);
  args.push_back(nullptr);
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = TakeOptions(argc, argv);
  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.flush = Flush;
  operations.fsync = Fsync;
  operations.release = Release;
  return fuse_main(static_cast<int>(args.size()) - 1, args.data(), &operations,
                   nullptr);
}
