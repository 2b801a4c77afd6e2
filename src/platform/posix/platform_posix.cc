// The POSIX backend of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/block_transfer.h"
#include "platform/console_error_text.h"
#include "platform/platform.h"
#include "platform/stop_requests.h"
#include "platform/way_log.h"
#include "text/upper_case.h"

extern "C" const char __executable_start[];

namespace ferrix {
namespace {

// The argument list, without its empty arguments, and the program's path:
// StartPlatform runs before the program's failure handling, so it must not
// allocate.
int argument_count = 0;
char** argument_values = nullptr;
char program_path[PATH_MAX] = "ferrix";

// Standard descriptors that were closed when the process started. They are
// kept occupied by /dev/null so that no file of the run can take their
// numbers and receive console text.
bool stdout_closed = false;
bool stdin_closed = false;

// The most one call of the kernel's copy is asked to move. From 1 MiB a call
// up, the CPU time of a copy stays the same (bench/RESULTS.md); 8 MiB keeps the
// calls few, and one still returns within milliseconds.
constexpr std::int64_t kKernelChunk = 8 << 20;

// Set by the thread that CatchStopRequests starts to take the requests.
std::atomic<bool> stop_requested{false};

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

bool SameIgnoringCase(const std::string& a, const char* b) {
  return UpperCase(a) == UpperCase(b);
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Looks up the entry of `dir` that `component` names: itself, else its
// upper-cased form, else the one entry of any kind that matches it ignoring
// case. Returns true, with *match set to the entry's name, when there is
// exactly one; two or more that differ only in case are as good as none.
bool MatchComponent(const std::string& dir, const std::string& component,
                    std::string* match) {
  std::string prefix = dir.empty() ? "" : dir + "/";
  for (const std::string& spelling :
       {component, UpperCase(component)}) {
    if (EntryExists(prefix + spelling)) {
      *match = spelling;
      return true;
    }
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  int matches = 0;
  while (const dirent* entry = readdir(d)) {
    if (SameIgnoringCase(component, entry->d_name)) {
      *match = entry->d_name;
      ++matches;
    }
  }
  closedir(d);
  return matches == 1;
}

// The path of the entry that a source's `name` denotes on a file system that
// tells case apart. The name as typed wins; otherwise every component is
// matched ignoring ASCII case, so that whatever a case-blind system would
// find, a directory or a dangling link included, is found here too. A
// trailing '/' is kept: it asks for a directory. Gives nothing when a
// component matches no entry, or several that differ only in case. Reading
// a file under another spelling hands nobody else's data to anyone; the
// destination, which receives data, never goes through here.
std::optional<std::string> PathIgnoringCase(const std::string& name) {
  if (name.empty() || EntryExists(name)) return name;
  std::string path = name[0] == '/' ? "/" : "";
  std::size_t start = path.size();
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string component = name.substr(start, end - start);
    if (!component.empty()) {
      std::string dir = path;
      if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      if (component != "." && component != "..") {
        std::string match;
        if (!MatchComponent(dir, component, &match)) return std::nullopt;
        component = match;
      }
      if (!path.empty() && path.back() != '/') path += '/';
      path += component;
    }
    start = end + 1;
  }
  if (name.back() == '/' && path.back() != '/') path += '/';
  return path;
}

// Writes all `size` bytes, continuing short writes and retrying interrupted
// ones. Returns 0, or the error code of the write that failed (EIO for one
// that took nothing).
int WriteAll(int fd, const void* buffer, std::size_t size) {
  const char* data = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done == -1 && errno == EINTR) continue;
    if (done <= 0) return done == 0 ? EIO : errno;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

// Opens without blocking on a FIFO that has no partner, then returns to
// blocking transfers. Directories are refused, as Windows refuses them.
int OpenFile(const std::string& name, int flags) {
  int fd = open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd == -1) return -1;
  struct stat st;
  int reason = 0;
  if (fstat(fd, &st) != 0) {
    reason = errno;
  } else if (S_ISDIR(st.st_mode)) {
    reason = EISDIR;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    reason = errno;
  }
  if (reason != 0) {
    close(fd);
    errno = reason;
    return -1;
  }
  return fd;
}

// The open `fd` holding the advisory lock that stands in for the sharing of
// the file, or NoFile (and `fd` closed) when the lock cannot be had. A
// character device (/dev/null, a terminal) keeps no bytes to share: any
// number of runs use it at once, whoever else locks it.
FileHandle HandleWithLock(int fd, int lock) {
  if (fd == -1) return NoFile;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) return fd;
  if (flock(fd, lock | LOCK_NB) != 0) {
    int reason = errno;
    close(fd);
    errno = reason;
    return NoFile;
  }
  return fd;
}

}  // namespace

void StartPlatform(int argc, char** argv) {
  // A reader that has gone away, and a file that reaches the size limit
  // (ulimit -f), must show as failed writes, not kill us.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  stdin_closed = !IsOpen(STDIN_FILENO);
  stdout_closed = !IsOpen(STDOUT_FILENO);
  for (int fd = 0; fd <= 2; ++fd) {
    if (!IsOpen(fd)) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
  // An empty argument is no argument, as a lone pair of quotes on Windows.
  // Dropping them here, in place, makes each look-up a plain index, so
  // that the walk takes linear time however many arguments there are.
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (i == 0 || argv[i][0] != '\0') argv[kept++] = argv[i];
  }
  argument_count = kept;
  argument_values = argv;
  ssize_t length =
      readlink("/proc/self/exe", program_path, sizeof program_path - 1);
  if (length > 0) {
    program_path[length] = '\0';
  } else if (argc > 0) {
    std::snprintf(program_path, sizeof program_path, "%s", argv[0]);
  }
}

std::string Argument(int index) {
  return index >= 0 && index < argument_count ? argument_values[index]
                                              : std::string();
}

bool AbsolutePathsBeginWithSlash() { return true; }

HighBytes ConsoleHighBytes() { return HighBytes::kUtf8OrC1; }

std::string_view ProgramFileName() {
  const char* slash = std::strrchr(program_path, '/');
  return slash == nullptr ? program_path : slash + 1;
}

std::uintptr_t ProgramLoadAddress() {
  return reinterpret_cast<std::uintptr_t>(__executable_start);
}

FileHandle OpenForReading(const std::string& name) {
  std::optional<std::string> path = PathIgnoringCase(name);
  if (!path) {
    // The look-up's last call may have failed for another reason, or not.
    errno = ENOENT;
    return NoFile;
  }
  return HandleWithLock(OpenFile(*path, O_RDONLY), LOCK_SH);
}

std::size_t NameSpacePrefixLength(const std::string&) { return 0; }

bool FileExists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileHandle OpenForWriting(const std::string& name) {
  // On a block device O_EXCL asks for the device alone: a mounted file
  // system or another exclusive holder makes the open fail with EBUSY.
  struct stat st;
  int flags = O_WRONLY;
  if (stat(name.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) flags |= O_EXCL;
  return HandleWithLock(OpenFile(name, flags), LOCK_EX);
}

FileHandle CreateForWriting(const std::string& name) {
  int fd = OpenFile(name, O_RDWR | O_CREAT | O_EXCL);
  // Whatever stands under the name, a directory or a link that leads
  // nowhere, or a file that appeared since the existence test, is opened as
  // it stands, never replaced.
  if (fd == -1 && errno == EEXIST) return OpenForWriting(name);
  return HandleWithLock(fd, LOCK_EX);
}

std::int64_t FileSizeOf(FileHandle file) {
  struct stat st;
  if (fstat(file, &st) != 0) return -1;
  if (!S_ISBLK(st.st_mode)) return st.st_size;
  // A block device shows a size of 0; its size is its capacity. The ioctl
  // asks for exactly that and leaves the file position alone, where a seek
  // to the end would move it as a side effect of a mere question.
  std::uint64_t capacity = 0;
  if (ioctl(file, BLKGETSIZE64, &capacity) != 0) return -1;
  return static_cast<std::int64_t>(capacity);
}

namespace {

// The file systems whose files are made up as they are read, so that the
// size of one says nothing of its bytes: procfs shows 0, sysfs 4096.
bool OnPseudoFileSystem(FileHandle file) {
  constexpr unsigned long kPseudo[] = {
      0x9fa0,      // procfs
      0x62656572,  // sysfs
      0x64626720,  // debugfs
      0x74726163,  // tracefs
      0x73636673,  // securityfs
      0x27e0eb,    // cgroup
      0x63677270,  // cgroup2
  };
  struct statfs fs;
  if (fstatfs(file, &fs) != 0) return false;
  auto type = static_cast<unsigned long>(fs.f_type);
  return std::find(std::begin(kPseudo), std::end(kPseudo), type) !=
         std::end(kPseudo);
}

}  // namespace

bool SizeTellsEnd(FileHandle file) {
  struct stat st;
  if (fstat(file, &st) != 0) return false;
  return S_ISBLK(st.st_mode) ||
         (S_ISREG(st.st_mode) && !OnPseudoFileSystem(file));
}

bool StreamHoldsMore(FileHandle file) {
  struct pollfd wait = {static_cast<int>(file), POLLIN, 0};
  int result;
  do {
    result = poll(&wait, 1, -1);
  } while (result == -1 && errno == EINTR);
  // A pipe whose writers are gone and that holds nothing answers hang-up
  // alone; one that still holds bytes answers both.
  return result != 1 || (wait.revents & POLLIN) != 0 ||
         (wait.revents & POLLHUP) == 0;
}

bool PositionFile(FileHandle file, std::int64_t position) {
  return position >= 0 && lseek(file, position, SEEK_SET) != -1;
}

int ReadBlock(FileHandle file, void* buffer, int count) {
  ssize_t done;
  do {
    done = read(file, buffer, count);
  } while (done == -1 && errno == EINTR);
  return done < 0 ? -1 : static_cast<int>(done);
}

int ReadBlockAt(FileHandle file, void* buffer, int count,
                std::int64_t position) {
  ssize_t done;
  do {
    done = pread(file, buffer, count, position);
  } while (done == -1 && errno == EINTR && !stop_requested);
  if (done == -1 && errno == EINTR) return kReadStopped;
  if (done == -1 && errno == EINVAL) return kReadRefused;
  return done < 0 ? -1 : static_cast<int>(done);
}

int SectorSizeOf(FileHandle file) {
  SectorAnswers answers;
  struct stat st;
  if (fstat(file, &st) != 0) return DecideSectorSize(answers);
  answers.device = S_ISBLK(st.st_mode);
  int size = 0;
  if (answers.device && ioctl(file, BLKSSZGET, &size) == 0) {
    answers.device_sector = size;
  }
  struct statx sx;
  if (statx(file, "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0 &&
      (sx.stx_mask & STATX_DIOALIGN) != 0) {
    answers.direct_alignment = sx.stx_dio_offset_align;
  }
  answers.block_size = st.st_blksize;
  return DecideSectorSize(answers);
}

FileHandle OpenDirectReads(FileHandle file) {
  // A new open of the file itself, not a copy of the descriptor: the flag
  // would otherwise apply to both.
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", static_cast<int>(file));
  int fd = open(path, O_RDONLY | O_DIRECT | O_CLOEXEC);
  return fd == -1 ? NoFile : fd;
}

FileHandle OpenReadBack(FileHandle file) {
  if (!CanPosition(file)) return NoFile;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", static_cast<int>(file));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  return fd == -1 ? NoFile : fd;
}

bool DropCachedPages(FileHandle file) {
  // Only clean pages can be dropped: the sync comes first. The cache of a
  // file is its inode's, so dropping it through one handle drops it for all.
  if (!SyncFile(file)) return false;
  posix_fadvise(static_cast<int>(file), 0, 0, POSIX_FADV_DONTNEED);
  return true;
}

int ReadCachedAt(FileHandle file, void* buffer, int count,
                 std::int64_t position) {
  // cachestat(2), from Linux 6.5, counts the pages the cache holds without
  // reading any; a read that merely must not wait (RWF_NOWAIT) still starts
  // the read of what is missing. The C library has no wrapper for it yet;
  // its number is the same on every architecture.
  constexpr long kCachestat = 451;
  struct {
    std::uint64_t off, len;
  } range;
  struct {
    std::uint64_t nr_cache, nr_dirty, nr_writeback, nr_evicted,
        nr_recently_evicted;
  } held;
  const std::int64_t page = sysconf(_SC_PAGESIZE);
  std::int64_t first = position - position % page;
  std::int64_t end = position + count;
  range = {static_cast<std::uint64_t>(first),
           static_cast<std::uint64_t>(end - first)};
  std::uint64_t pages =
      static_cast<std::uint64_t>((end - first + page - 1) / page);
  if (syscall(kCachestat, static_cast<int>(file), &range, &held, 0) != 0 ||
      held.nr_cache < pages) {
    return 0;
  }
  int done = ReadBlockAt(file, buffer, count, position);
  if (done == kReadStopped) return done;
  return done < 0 ? 0 : done;
}

void AdviseScatteredReads(FileHandle file) {
  posix_fadvise(static_cast<int>(file), 0, 0, POSIX_FADV_RANDOM);
}

bool CanPosition(FileHandle file) {
  return lseek(static_cast<int>(file), 0, SEEK_CUR) != -1;
}

namespace {

// The stop requests are taken by a thread of their own, which waits for
// them while every other thread blocks them: a thread that waits inside a
// read of a failing medium may take no signal until the read returns, and
// two signals that wait for it merge into one. This thread takes each as
// it comes.
sigset_t stop_signals;
pthread_t main_thread;
std::atomic<void (*)()> at_once_action{nullptr};

// Only interrupts the main thread's read; SIGURG is ignored by default, so
// that one sent by anybody else changes nothing.
constexpr int kWakeSignal = SIGURG;

void OnWake(int) {}

void* TakeStopRequests(void*) {
  StopRequests requests;
  for (;;) {
    if (sigwaitinfo(&stop_signals, nullptr) == -1) continue;
    switch (requests.Take(StopRequests::Clock::now())) {
      case StopRequests::Taken::kStop:
        stop_requested = true;
        pthread_kill(main_thread, kWakeSignal);
        break;
      case StopRequests::Taken::kSame:
        break;
      case StopRequests::Taken::kAtOnce:
        at_once_action.load()();
        break;
    }
  }
}

}  // namespace

void CatchStopRequests(void (*at_once)()) {
  at_once_action = at_once;
  // One thread takes the requests of the whole run.
  static bool catching = false;
  if (catching) return;
  catching = true;
  main_thread = pthread_self();
  struct sigaction wake = {};
  wake.sa_handler = OnWake;
  sigemptyset(&wake.sa_mask);
  // Without SA_RESTART: a read that waits on a slow medium returns, and the
  // run stops there instead of after it.
  wake.sa_flags = 0;
  sigaction(kWakeSignal, &wake, nullptr);
  sigemptyset(&stop_signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before;
    if (sigaction(signal_number, nullptr, &before) == 0 &&
        before.sa_handler != SIG_IGN) {
      sigaddset(&stop_signals, signal_number);
    }
  }
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  pthread_t taker;
  if (pthread_create(&taker, nullptr, TakeStopRequests, nullptr) == 0) {
    pthread_detach(taker);
  } else {
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
  }
}

bool StopRequested() { return stop_requested; }

bool SystemStopEndsSilently() { return false; }

FileHandle OpenRegularFile(const std::string& name, EntryKind* kind) {
  struct stat named;
  if (stat(name.c_str(), &named) != 0) {
    *kind = errno == ENOENT ? EntryKind::kMissing : EntryKind::kOther;
    return NoFile;
  }
  *kind = EntryKind::kOther;
  if (!S_ISREG(named.st_mode)) return NoFile;
  // Swapped for something else since the look: then that is not opened for
  // long, and never waited on.
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) return NoFile;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return NoFile;
  }
  *kind = EntryKind::kRegular;
  return fd;
}

bool ReplaceFileContents(const std::string& name, std::string_view contents) {
  // A name of its own, made new: a file or link that someone else put
  // under a name known in advance, in a directory others may write, is never
  // opened, truncated or removed. mkstemp gives 0600; the map gets the mode
  // of any new file.
  std::string temporary = name + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd == -1) return false;
  mode_t mask = umask(0);
  umask(mask);
  bool written = fchmod(fd, 0666 & ~mask) == 0 &&
                 WriteAll(fd, contents.data(), contents.size()) == 0 &&
                 fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), name.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself is on the medium once the directory is.
  std::string::size_type slash = name.rfind('/');
  std::string directory =
      slash == std::string::npos ? "." : name.substr(0, slash + 1);
  int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir != -1) {
    fsync(dir);
    close(dir);
  }
  return true;
}

std::string FileIdentity(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return {};
  // Two device nodes of one block device are one disk.
  if (S_ISBLK(st.st_mode)) {
    return "block device " + std::to_string(major(st.st_rdev)) + ":" +
           std::to_string(minor(st.st_rdev));
  }
  // The file system's own number outlasts a new mount, where the device
  // number may change (btrfs, loop devices).
  struct statfs fs;
  if (statfs(name.c_str(), &fs) != 0) return {};
  int fsid[2];
  std::memcpy(fsid, &fs.f_fsid, sizeof fsid);
  char text[64];
  std::snprintf(text, sizeof text, "%08x%08x", static_cast<unsigned>(fsid[0]),
                static_cast<unsigned>(fsid[1]));
  std::string identity =
      "file " + std::to_string(st.st_ino) + " of file system " + text;
  // A file deleted and made anew may get the number of the old one; the
  // time it was made tells the two apart where the file system keeps it.
  struct statx sx;
  if (statx(AT_FDCWD, name.c_str(), 0, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME) != 0) {
    identity += ", born " + std::to_string(sx.stx_btime.tv_sec) + "." +
                std::to_string(sx.stx_btime.tv_nsec);
  }
  return identity;
}

std::string MachineName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::int64_t ModifiedSeconds(FileHandle file) {
  struct stat st;
  if (fstat(static_cast<int>(file), &st) != 0) return -1;
  return st.st_mtime;
}

int WriteBlock(FileHandle file, const void* buffer, int count) {
  return WriteAll(static_cast<int>(file), buffer, count) == 0 ? count : -1;
}

int WriteBlockAt(FileHandle file, const void* buffer, int count,
                 std::int64_t position) {
  const char* data = static_cast<const char*>(buffer);
  for (int done = 0; done < count;) {
    ssize_t wrote = pwrite(static_cast<int>(file), data + done,
                           static_cast<std::size_t>(count - done),
                           position + done);
    if (wrote == -1 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write of nothing is a device's end, where no byte fits.
      if (wrote == 0) errno = ENOSPC;
      return -1;
    }
    done += static_cast<int>(wrote);
  }
  return count;
}

namespace {

// An error by which the system says that it offers no such way for these
// files (no support in the file system, files on two file systems, a file
// of a kind the call does not take): the next way takes over.
bool Refused(int error) {
  return error == EINVAL || error == EOPNOTSUPP || error == ENOSYS ||
         error == ENOTTY || error == ENODEV || error == EXDEV ||
         error == ETXTBSY || error == ESPIPE;
}

// An error that only a write gives: the destination is full, at its size
// limit, or its reader has gone.
bool WriteError(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EPIPE;
}

// What a way of moving bytes came to.
enum class Way { kDone, kRefused, kWriteFailed, kUnclear };

// Moves up to `count` bytes with `call`, one system call of at most the
// given number of bytes that answers as write() does, continuing short and
// interrupted calls and counting the bytes in *moved. kDone also when the
// call answers 0, at the end of the source.
template <typename Call>
Way MoveWith(std::int64_t count, std::int64_t* moved, Call call) {
  while (*moved < count) {
    ssize_t done = call(std::min(count - *moved, kKernelChunk));
    if (done == 0) break;
    if (done > 0) {
      *moved += done;
      continue;
    }
    if (errno == EINTR) continue;
    if (Refused(errno)) return Way::kRefused;
    return WriteError(errno) ? Way::kWriteFailed : Way::kUnclear;
  }
  return Way::kDone;
}

// TransferBytes without a clone: the kernel's copy, which a network file
// system does on the server, else sendfile, else reads and writes.
TransferResult CopyBytes(FileHandle from, FileHandle to, std::int64_t count,
                         void* buffer, int buffer_size) {
  TransferResult result;
  Way way = MoveWith(count, &result.moved, [&](std::int64_t n) {
    return copy_file_range(from, nullptr, to, nullptr, n, 0);
  });
  if (result.moved > 0) NoteWayTaken("kernel-copy");
  // The kernel's copy answers 0 also for a file whose size it does not
  // know (as under /proc): sendfile reads on until the true end.
  if (way == Way::kRefused || (way == Way::kDone && result.moved < count)) {
    std::int64_t before = result.moved;
    way = MoveWith(count, &result.moved, [&](std::int64_t n) {
      return sendfile(to, from, nullptr, n);
    });
    if (result.moved > before) NoteWayTaken("sendfile");
  }
  if (way == Way::kDone) return result;
  if (way == Way::kWriteFailed) {
    result.fault = TransferFault::kWrite;
    return result;
  }
  // Where the kernel cannot move bytes between these two files (a FIFO
  // source), and after an error such as EIO that does not tell which of
  // the two failed, reads and writes go on. The next block read and written
  // tells that, or goes through when the failure has passed.
  TransferResult rest =
      TransferByBlocks(from, to, count - result.moved, buffer, buffer_size);
  if (rest.moved > 0) NoteWayTaken("blocks");
  rest.moved += result.moved;
  return rest;
}

// Makes the destination share `length` bytes of the source's blocks from
// both files' positions on, and moves both positions behind them.
Way CloneBytes(FileHandle from, FileHandle to, std::int64_t from_position,
               std::int64_t to_position, std::int64_t length) {
  file_clone_range range = {};
  range.src_fd = from;
  range.src_offset = static_cast<std::uint64_t>(from_position);
  range.src_length = static_cast<std::uint64_t>(length);
  range.dest_offset = static_cast<std::uint64_t>(to_position);
  int result;
  do {
    result = ioctl(static_cast<int>(to), FICLONERANGE, &range);
  } while (result == -1 && errno == EINTR);
  if (result != 0) {
    if (Refused(errno)) return Way::kRefused;
    return WriteError(errno) ? Way::kWriteFailed : Way::kUnclear;
  }
  PositionFile(from, from_position + length);
  PositionFile(to, to_position + length);
  NoteWayTaken("clone");
  return Way::kDone;
}

}  // namespace

TransferResult TransferBytes(FileHandle from, FileHandle to, std::int64_t count,
                             void* buffer, int buffer_size) {
  // Blocks are shared whole, and only where the two files' positions lie
  // at the same place within a block of their file system: the head up to
  // the first block boundary and the tail behind the last are copied.
  off_t from_position = lseek(static_cast<int>(from), 0, SEEK_CUR);
  off_t to_position = lseek(static_cast<int>(to), 0, SEEK_CUR);
  struct statfs fs;
  if (count <= 0 || from_position == -1 || to_position == -1 ||
      fstatfs(static_cast<int>(to), &fs) != 0 || fs.f_bsize <= 0) {
    return CopyBytes(from, to, count, buffer, buffer_size);
  }
  std::int64_t block = fs.f_bsize;
  std::int64_t head = (block - from_position % block) % block;
  std::int64_t middle = std::max<std::int64_t>(count - head, 0) / block * block;
  if (middle == 0 || (from_position - to_position) % block != 0) {
    return CopyBytes(from, to, count, buffer, buffer_size);
  }
  TransferResult result = CopyBytes(from, to, head, buffer, buffer_size);
  if (result.fault != TransferFault::kNone || result.moved < head) {
    return result;
  }
  Way way =
      CloneBytes(from, to, from_position + head, to_position + head, middle);
  if (way == Way::kWriteFailed) {
    result.fault = TransferFault::kWrite;
    return result;
  }
  // A clone refused, or failed without saying by which file, leaves the
  // bytes to be copied, which tells that.
  if (way == Way::kDone) result.moved += middle;
  TransferResult rest =
      CopyBytes(from, to, count - result.moved, buffer, buffer_size);
  rest.moved += result.moved;
  return rest;
}

DataStretch FindData(FileHandle file, std::int64_t position, std::int64_t end) {
  DataStretch all = {position, end, false};
  struct stat st;
  if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || position >= st.st_size) {
    return all;
  }
  // A file whose blocks cover its size holds no hole, and the question is
  // not free: tmpfs walks every page of the file for a SEEK_HOLE, 20 ms a
  // GiB. Blocks allocated but never written read as zeros, as a hole does.
  if (st.st_blocks * 512 >= st.st_size) return all;
  // Beyond the size lies no hole but the end of the file, which only a
  // read finds.
  std::int64_t hole_end = std::min<std::int64_t>(end, st.st_size);
  off_t data = lseek(file, position, SEEK_DATA);
  if (data == -1 && errno == ENXIO) {
    // No data from here to the end; or a file system that keeps no holes
    // answering as if the position lay at the end. Only a hole found here
    // tells the first.
    if (lseek(file, position, SEEK_HOLE) != position) return all;
    data = hole_end;
  } else if (data == -1) {
    if (Refused(errno)) return all;
    return {position, end, true};
  }
  if (data > position) NoteWayTaken("holes");
  if (data >= hole_end) return {hole_end, end, false};
  off_t hole = lseek(file, data, SEEK_HOLE);
  if (hole == -1 && !Refused(errno) && errno != ENXIO) {
    return {position, end, true};
  }
  // Without an answer, the data goes on to the end.
  if (hole <= data) hole = end;
  return {data, std::min<std::int64_t>(hole, end), false};
}

bool ZeroBytes(FileHandle file, std::int64_t position, std::int64_t length,
               const void* zeros, int zeros_size) {
  struct stat st;
  bool known = fstat(file, &st) == 0;
  if (known && S_ISREG(st.st_mode) && length > 0) {
    int result;
    do {
      result = fallocate(file, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                         position, length);
    } while (result == -1 && errno == EINTR);
    if (result == 0) {
      NoteWayTaken("punch");
      return PositionFile(file, position + length);
    }
    if (!Refused(errno)) return false;
  }
  if (known && S_ISBLK(st.st_mode)) {
    // The device zeroes whole sectors, and whole pages of the cache: the
    // bytes before and after are written.
    std::int64_t unit = std::max(SectorSizeOf(file), 4096);
    std::int64_t first = (position + unit - 1) / unit * unit;
    std::int64_t last = (position + length) / unit * unit;
    if (first < last) {
      PositionFile(file, position);
      if (!WriteZeroBlocks(file, first - position, zeros, zeros_size)) {
        return false;
      }
      std::uint64_t span[2] = {static_cast<std::uint64_t>(first),
                               static_cast<std::uint64_t>(last - first)};
      int result;
      do {
        result = ioctl(static_cast<int>(file), BLKZEROOUT, span);
      } while (result == -1 && errno == EINTR);
      if (result == 0) {
        PositionFile(file, last);
        return WriteZeroBlocks(file, position + length - last, zeros,
                               zeros_size);
      }
      if (!Refused(errno)) return false;
    }
  }
  PositionFile(file, position);
  return WriteZeroBlocks(file, length, zeros, zeros_size);
}

bool AppendZeros(FileHandle file, std::int64_t size, std::int64_t length,
                 const void* zeros, int zeros_size) {
  // A file grows by its size, as truncate grows it; a device or a FIFO is
  // given the bytes themselves. A file already longer is never cut.
  struct stat st;
  if (fstat(file, &st) == 0 && S_ISREG(st.st_mode)) {
    int result = 0;
    if (st.st_size < size + length) {
      do {
        result = ftruncate(file, size + length);
      } while (result == -1 && errno == EINTR);
    }
    if (result == 0) return PositionFile(file, size + length);
    // A file-size limit (EFBIG) or any other error is the destination's
    // own; a file system that cannot grow a file so gets the bytes.
    if (!Refused(errno) && errno != EPERM) return false;
  }
  PositionFile(file, size);
  return WriteZeroBlocks(file, length, zeros, zeros_size);
}

void AllowHoles(FileHandle) {}

bool SetFileSize(FileHandle file, std::int64_t size) {
  struct stat st;
  if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int result;
  do {
    result = ftruncate(file, size);
  } while (result == -1 && errno == EINTR);
  return result == 0;
}

namespace {

// The magic number of overlayfs.
constexpr unsigned long kOverlayMagic = 0x794c7630;

bool OnOverlay(int fd) {
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 &&
         static_cast<unsigned long>(fs.f_type) == kOverlayMagic;
}

// An overlay shows the files of its directories under a device number of
// its own, so that a file seen through the overlay and through the
// directory under it differ in that alone: the overlay gives the file's own
// number (in its low bits, where it adds the layer above them), size and
// times. Two files that agree in all of those are one.
bool OneFileThroughOverlay(int a, const struct stat& first, int b,
                           const struct stat& second) {
  constexpr ino_t kLowBits = 0xffffffff;
  return S_ISREG(first.st_mode) && S_ISREG(second.st_mode) &&
         ((first.st_ino ^ second.st_ino) & kLowBits) == 0 &&
         first.st_size == second.st_size &&
         first.st_mtim.tv_sec == second.st_mtim.tv_sec &&
         first.st_mtim.tv_nsec == second.st_mtim.tv_nsec &&
         first.st_ctim.tv_sec == second.st_ctim.tv_sec &&
         first.st_ctim.tv_nsec == second.st_ctim.tv_nsec &&
         (OnOverlay(a) || OnOverlay(b));
}

}  // namespace

bool SameFile(FileHandle a, FileHandle b) {
  struct stat first, second;
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  // Two device nodes of one block device are two inodes but one disk.
  if (S_ISBLK(first.st_mode) && S_ISBLK(second.st_mode)) {
    return first.st_rdev == second.st_rdev;
  }
  if (first.st_dev != second.st_dev) {
    return OneFileThroughOverlay(static_cast<int>(a), first,
                                 static_cast<int>(b), second);
  }
  return first.st_ino == second.st_ino;
}

bool MayShareBlocks(FileHandle from, FileHandle to) {
  // The file systems whose kernel copy or clone may share blocks or stay on
  // the server, by their magic numbers.
  constexpr unsigned long kSharing[] = {
      0x9123683e,  // btrfs
      0x58465342,  // XFS
      0xca451a4e,  // bcachefs
      0x7461636f,  // OCFS2
      0x6969,      // NFS
      0xfe534d42,  // SMB2
      0xff534d42,  // CIFS
      0x00c36400,  // Ceph
  };
  struct stat first, second;
  struct statfs fs;
  if (fstat(from, &first) != 0 || fstat(to, &second) != 0 ||
      first.st_dev != second.st_dev || !S_ISREG(second.st_mode) ||
      fstatfs(to, &fs) != 0) {
    return false;
  }
  auto type = static_cast<unsigned long>(fs.f_type);
  return std::find(std::begin(kSharing), std::end(kSharing), type) !=
         std::end(kSharing);
}

bool NamesFile(const std::string& name, FileHandle file) {
  struct stat named, opened;
  return stat(name.c_str(), &named) == 0 && fstat(file, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool IsDevice(FileHandle file) {
  struct stat st;
  return fstat(file, &st) == 0 && S_ISBLK(st.st_mode);
}

bool HoldsItsBytes(FileHandle file) { return SizeTellsEnd(file); }

bool SyncFile(FileHandle file) {
  int result;
  do {
    result = fdatasync(file);
  } while (result == -1 && errno == EINTR);
  if (result == 0) return true;
  // EINVAL is the answer of a file that cannot be synced at all.
  struct stat st;
  return errno == EINVAL && fstat(file, &st) == 0 && !S_ISREG(st.st_mode) &&
         !S_ISBLK(st.st_mode);
}

void StartWriteOut(FileHandle file, std::int64_t at, std::int64_t count) {
  // A file kept in memory has no medium to go to, and the request would
  // cost it a walk over its pages.
  constexpr unsigned long kTmpfs = 0x01021994;
  constexpr unsigned long kRamfs = 0x858458f6;
  struct statfs fs;
  if (fstatfs(file, &fs) == 0) {
    auto type = static_cast<unsigned long>(fs.f_type);
    if (type == kTmpfs || type == kRamfs) return;
  }
  // Only a request: what fails shows in the sync that follows.
  sync_file_range(file, at, count, SYNC_FILE_RANGE_WRITE);
}

bool IsStandardStream(FileHandle file, StandardStream stream) {
  // A standard output that was closed at the start holds /dev/null.
  int fd = stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  struct stat it, standard;
  if ((stream == StandardStream::kOutput && stdout_closed) ||
      fstat(file, &it) != 0 || S_ISCHR(it.st_mode) ||
      fstat(fd, &standard) != 0) {
    return false;
  }
  return it.st_dev == standard.st_dev && it.st_ino == standard.st_ino;
}

// Even a close that fails or is interrupted frees the descriptor on Linux,
// so it is never retried; whether the bytes got through is then unknown.
bool CloseFile(FileHandle file) { return close(static_cast<int>(file)) == 0; }

int OpenStandardOutput(bool* is_character_device) {
  struct stat st;
  if (stdout_closed || fstat(STDOUT_FILENO, &st) != 0) return kStdoutUnusable;
  *is_character_device = S_ISCHR(st.st_mode);
  return 0;
}

int WriteStandardOutput(const char* data, std::size_t size) {
  return WriteAll(STDOUT_FILENO, data, size);
}

void WriteStandardError(const char* data, std::size_t size) {
  WriteAll(STDERR_FILENO, data, size);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

namespace {

// Set when the terminal may have changed its size since it was last asked.
volatile sig_atomic_t columns_stale = 1;

void OnWindowChange(int) { columns_stale = 1; }

}  // namespace

int StandardErrorColumns() {
  static int columns = 0;
  static bool watching = false;
  if (!watching) {
    // The terminal says when it is resized; until then the width it gave
    // stands. SA_RESTART keeps the signal from cutting a read or write short.
    struct sigaction action = {};
    action.sa_handler = OnWindowChange;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    watching = true;
  }
  if (columns_stale) {
    columns_stale = 0;
    struct winsize size = {};
    columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  }
  return columns;
}

int OpenStandardInput() { return stdin_closed ? kStdinUnusable : 0; }

int ReadStandardInput(char* byte, bool* got) {
  // A terminal ends a line with LF where the Windows console gives CR LF;
  // hand the line end over in the Windows form so that Enter ends it.
  static bool pending_line_feed = false;
  if (pending_line_feed) {
    pending_line_feed = false;
    *byte = '\n';
    *got = true;
    return 0;
  }
  ssize_t done;
  do {
    done = read(STDIN_FILENO, byte, 1);
  } while (done == -1 && errno == EINTR);
  if (done < 0) return errno;
  *got = done == 1;
  if (*got && *byte == '\n' && isatty(STDIN_FILENO)) {
    *byte = '\r';
    pending_line_feed = true;
  }
  return 0;
}

void UnreadStandardInput() { lseek(STDIN_FILENO, -1, SEEK_CUR); }

// The texts are UTF-8, the character set of a POSIX terminal today. An
// error that means what a Windows code of the table means shares its text;
// every other shows its own number.
std::string ConsoleErrorText(int code) {
  static constexpr struct {
    int errno_code;
    int windows_code;
  } kSameMeaning[] = {
      {ENOENT, 2}, {EMFILE, 4}, {ENFILE, 4},
      {EACCES, 5}, {EPERM, 5},  {ENOSPC, 101},
  };
  int windows_code = 0;
  for (const auto& same : kSameMeaning) {
    if (same.errno_code == code) windows_code = same.windows_code;
  }
  return ConsoleErrorTextFor(windows_code, code);
}

std::string LastFailureReason() {
  int code = errno;
  if (code == 0) return {};
  // The exclusive open of a block device, and the locks that stand in for
  // Windows' sharing: the system's words for these name no cause a user
  // would recognize.
  if (code == EBUSY) return "in use: mounted or opened exclusively";
  if (code == EWOULDBLOCK) return "in use: opened by another program";
  // In the user's language, without changing the program's own locale.
  locale_t user = newlocale(LC_ALL_MASK, "", nullptr);
  std::string text =
      user != nullptr ? strerror_l(code, user) : std::strerror(code);
  if (user != nullptr) freelocale(user);
  return text;
}

void EndProcess(int code) { _exit(code); }

}  // namespace ferrix
