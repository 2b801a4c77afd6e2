// A fault-injection library for the end-to-end tests, loaded with LD_PRELOAD.
// FERRIX_FAULTS holds comma-separated rules "op:fd:nth:effect":
//   op      read, write, pwrite (positioned writes, which Wine makes to
//           files and disks), sendfile, copy_file_range, ficlonerange (the
//           ioctl that clones, on the destination), fallocate, blkzeroout
//           (the ioctl), blkgetsize64 (the ioctl that asks a device's
//           size), ftruncate, seek_data or seek_hole (lseek looking
//           for data or a hole), or stat (fstat on the descriptor)
//   fd      the descriptor the rule watches: a number, or a file name that
//           matches the last component of the path the descriptor is open on
//           (the program does not choose its descriptor numbers); a
//           sendfile, copy_file_range or ficlonerange rule watches a call
//           whose source or destination it names
//   nth     the number of the call on that descriptor that fails (1 = first);
//           a trailing + fails that call and every later one; or
//           "@FIRST-LAST": every call that touches the bytes FIRST to LAST
//           (offsets in the file, inclusive) fails, so that a file has
//           unreadable stretches wherever they lie
//   effect  an errno number (the call fails with it), or "short" (the call
//           moves only half of its bytes, at least one), or "eintr-once"
//           (the call is interrupted once before it goes through), or "hold"
//           (the call creates the file FERRIX_FAULT_HOLD names and waits until
//           it is removed, at most a minute, then goes through; so a test can
//           act while the program stands inside a copy), or "delay" (the call
//           waits 5 ms for each 16 KiB it asks for, at least 5 ms, before it
//           goes through: a slow medium, to stretch a copy in time), or
//           "stall" (the call creates the hold file as "hold" does and
//           waits until a signal interrupts it, at most a minute, then
//           fails with EINTR: a read that waits on a slow medium when a
//           stop is requested), or "await" (as "stall", but the call then
//           goes through: a read under way when a stop is requested, which
//           returns only once the program has taken the request), or,
//           for stat, "size=N" (the call reports a size of N bytes), or,
//           for read, write and pwrite, "unaligned=N" (the call fails with
//           EINVAL unless its position, its count and its buffer's address are
//           multiples of N, as Windows' volumes take only whole sectors).
//           A short fallocate allocates the first half of its range, then
//           fails with ENOSPC, as on a disk that fills up meanwhile.
// Example: FERRIX_FAULTS=write:1:2:28 fails the second write to standard
// output with ENOSPC; FERRIX_FAULTS=read:in.bin:1:5 fails the first read of
// in.bin with EIO; FERRIX_FAULTS=read:in.bin:@1024-1535:5 makes that sector
// of in.bin unreadable (a read is read(), pread() or pread64(); each counts
// as a call; a sendfile from in.bin that would read those bytes fails too);
// FERRIX_FAULTS=sendfile:in.bin:1:22 refuses the first sendfile from in.bin
// with EINVAL, so that reads and writes do the copy; a copy_file_range or
// ficlonerange from in.bin that would read unreadable bytes fails as a
// sendfile does;
// FERRIX_FAULTS=stat:in.bin:1+:size=4096 makes in.bin look 4096 bytes long,
// as a file under /sys does whatever it holds.
// FERRIX_FAULT_TEE names a file to which the bytes of every write to standard
// output that goes through are appended, so that a test can see what was
// printed when standard output must be a character device such as /dev/null.
// FERRIX_FAULT_MALLOC_OVER=N makes every malloc of more than N bytes fail, so
// that memory runs out where a test chooses.
// FERRIX_FAULT_FLOCK=ok makes every flock succeed without locking, as on a
// file system that takes no locks.
// FERRIX_FAULT_RECORD names a file to which a line is appended for every
// clone, kernel copy and sendfile, and for every read through a handle open
// for direct reads, with what it came to; so a test tells which way the
// bytes went, also where a slower way behind a refused one gets them right:
//   ficlonerange SOURCE DEST SOURCE-OFFSET LENGTH DEST-OFFSET RESULT
//   copy_file_range SOURCE DEST COUNT RESULT
//   sendfile SOURCE DEST COUNT RESULT
//   direct-read FILE OFFSET COUNT RESULT
// (OFFSET -1: at the file pointer). The names are the last components of
// the paths the descriptors are open on; RESULT is the call's answer, or
// minus the errno of a failed call.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

enum class Op {
  kRead,
  kWrite,
  kPwrite,
  kSendfile,
  kCopyFileRange,
  kFiclonerange,
  kFallocate,
  kBlkzeroout,
  kBlkgetsize64,
  kFtruncate,
  kSeekData,
  kSeekHole,
  kStat
};
const char* const kOpNames[] = {
    "read:",      "write:",           "pwrite:",
    "sendfile:",  "copy_file_range:", "ficlonerange:",
    "fallocate:", "blkzeroout:",      "blkgetsize64:",
    "ftruncate:", "seek_data:",       "seek_hole:",
    "stat:"};
constexpr int kOpCount = sizeof kOpNames / sizeof kOpNames[0];
enum class Effect {
  kErrno,
  kShort,
  kEintrOnce,
  kHold,
  kStall,
  kAwait,
  kDelay,
  kSize,
  kUnaligned
};

struct Rule {
  Op op;
  int fd;  // -1 when the rule names a file
  char name[NAME_MAX + 1];
  long nth;
  bool and_later;
  bool ranged;  // fails the calls that touch bytes first to last instead
  long long first, last;
  Effect effect;
  int error;
  long long size;
  long calls;
};

Rule rules[16];
int rule_count = -1;

void LoadRules() {
  rule_count = 0;
  const char* text = std::getenv("FERRIX_FAULTS");
  if (text == nullptr) return;
  while (*text != '\0' && rule_count < 16) {
    Rule rule{};
    char* end = nullptr;
    for (int op = 0; op < kOpCount; ++op) {
      const char* name = kOpNames[op];
      if (std::strncmp(text, name, std::strlen(name)) == 0) {
        rule.op = static_cast<Op>(op);
      }
    }
    text = std::strchr(text, ':') + 1;
    rule.fd = static_cast<int>(std::strtol(text, &end, 10));
    if (end == text || *end != ':') {
      rule.fd = -1;
      end = const_cast<char*>(std::strchr(text, ':'));
      std::snprintf(rule.name, sizeof rule.name, "%.*s",
                    static_cast<int>(end - text), text);
    }
    rule.ranged = end[1] == '@';
    if (rule.ranged) {
      rule.first = std::strtoll(end + 2, &end, 10);
      rule.last = std::strtoll(end + 1, &end, 10);
    } else {
      rule.nth = std::strtol(end + 1, &end, 10);
    }
    rule.and_later = *end == '+';
    if (rule.and_later) ++end;
    text = end + 1;
    if (std::strncmp(text, "short", 5) == 0) {
      rule.effect = Effect::kShort;
    } else if (std::strncmp(text, "eintr-once", 10) == 0) {
      rule.effect = Effect::kEintrOnce;
    } else if (std::strncmp(text, "hold", 4) == 0) {
      rule.effect = Effect::kHold;
    } else if (std::strncmp(text, "stall", 5) == 0) {
      rule.effect = Effect::kStall;
    } else if (std::strncmp(text, "await", 5) == 0) {
      rule.effect = Effect::kAwait;
    } else if (std::strncmp(text, "delay", 5) == 0) {
      rule.effect = Effect::kDelay;
    } else if (std::strncmp(text, "size=", 5) == 0) {
      rule.effect = Effect::kSize;
      rule.size = std::strtoll(text + 5, nullptr, 10);
    } else if (std::strncmp(text, "unaligned=", 10) == 0) {
      rule.effect = Effect::kUnaligned;
      rule.size = std::strtoll(text + 10, nullptr, 10);
    } else {
      rule.effect = Effect::kErrno;
      rule.error = static_cast<int>(std::strtol(text, nullptr, 10));
    }
    rules[rule_count++] = rule;
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr) break;
    text = comma + 1;
  }
}

// The last component of the path `fd` is open on, as the rules name files.
void NameOf(int fd, char* name, size_t size) {
  char link[32];
  char path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, path, sizeof path - 1);
  path[length > 0 ? length : 0] = '\0';
  const char* slash = std::strrchr(path, '/');
  const char* base = slash == nullptr ? path : slash + 1;
  size_t length_kept = std::min(std::strlen(base), size - 1);
  std::memcpy(name, base, length_kept);
  name[length_kept] = '\0';
}

bool Watches(const Rule& rule, int fd) {
  if (rule.fd != -1) return rule.fd == fd;
  char name[NAME_MAX + 1];
  NameOf(fd, name, sizeof name);
  return name[0] != '\0' && std::strcmp(name, rule.name) == 0;
}

// Announces the call through the hold file and waits until the test has
// removed it.
void Hold() {
  const char* hold = std::getenv("FERRIX_FAULT_HOLD");
  if (hold == nullptr) return;
  close(open(hold, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  for (int waited = 0; access(hold, F_OK) == 0 && waited < 6000; ++waited) {
    usleep(10000);
  }
}

// Announces the call through the hold file and waits until a signal
// interrupts the wait: the program's own, which it sends once it has taken a
// stop request.
// Every signal stays blocked from before the file is made until the wait,
// which unblocks them as it starts: one that comes in between still ends
// the wait instead of passing unseen and leaving it to run its minute.
void Stall() {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  if (const char* hold = std::getenv("FERRIX_FAULT_HOLD")) {
    close(open(hold, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  }
  timespec minute = {60, 0};
  ppoll(nullptr, 0, &minute, &before);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// True when `count` bytes at `offset` (-1: at the file pointer) touch the
// rule's range.
bool Touches(const Rule& rule, int fd, off_t offset, size_t count) {
  if (offset < 0) offset = lseek(fd, 0, SEEK_CUR);
  return offset >= 0 && count > 0 && offset <= rule.last &&
         offset + static_cast<long long>(count) > rule.first;
}

// The first rule that applies to this call on `fd` (or on `other`, the
// second descriptor of a sendfile), or null. Every rule that watches the
// call counts it, also when an earlier one fails it.
Rule* Match(Op op, int fd, int other, off_t offset, size_t count) {
  if (rule_count < 0) LoadRules();
  Rule* found = nullptr;
  for (int i = 0; i < rule_count; ++i) {
    Rule& rule = rules[i];
    if (rule.op != op) continue;
    if (!Watches(rule, fd) && (other == -1 || !Watches(rule, other))) continue;
    long call = ++rule.calls;
    bool fails = rule.ranged
                     ? Touches(rule, fd, offset, count)
                     : call == rule.nth || (rule.and_later && call > rule.nth);
    if (fails && found == nullptr) found = &rule;
  }
  return found;
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Appends the line that `format` makes, and the result of the call
// (`done`, or minus errno where it is -1), to FERRIX_FAULT_RECORD.
[[gnu::format(printf, 2, 3)]] void Record(long long done, const char* format,
                                          ...) {
  const char* record = std::getenv("FERRIX_FAULT_RECORD");
  if (record == nullptr) return;
  int saved_errno = errno;
  char line[2 * NAME_MAX + 128];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  length = std::min<int>(length, sizeof line - 1);
  length +=
      std::snprintf(line + length, sizeof line - length, " %lld\n",
                    done == -1 ? -static_cast<long long>(saved_errno) : done);
  length = std::min<int>(length, sizeof line - 1);
  static auto real_write = Next<ssize_t (*)(int, const void*, size_t)>("write");
  int file = open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (file != -1) {
    real_write(file, line, static_cast<size_t>(length));
    close(file);
  }
  errno = saved_errno;
}

// Records a read through a handle open for direct reads.
void RecordRead(int fd, off_t offset, size_t count, ssize_t done) {
  if (std::getenv("FERRIX_FAULT_RECORD") == nullptr) return;
  int saved_errno = errno;
  int flags = fcntl(fd, F_GETFL);
  errno = saved_errno;
  if (flags == -1 || (flags & O_DIRECT) == 0) return;
  char name[NAME_MAX + 1];
  NameOf(fd, name, sizeof name);
  Record(done, "direct-read %s %lld %zu", name, static_cast<long long>(offset),
         count);
}

// Records a call that moves bytes from `in` to `out` in the kernel.
void RecordMove(const char* op, int in, int out, size_t count, ssize_t done) {
  if (std::getenv("FERRIX_FAULT_RECORD") == nullptr) return;
  char source[NAME_MAX + 1];
  char dest[NAME_MAX + 1];
  NameOf(in, source, sizeof source);
  NameOf(out, dest, sizeof dest);
  Record(done, "%s %s %s %zu", op, source, dest, count);
}

// Runs the call, `call(count)` doing it for real, under the first rule that
// applies; `offset` is where a positioned read reads (-1: at the pointer),
// `buffer` what it reads into or writes from.
template <typename Call>
ssize_t Apply(Op op, int fd, int other, size_t count, Call call,
              off_t offset = -1, const void* buffer = nullptr) {
  Rule* rule = Match(op, fd, other, offset, count);
  if (rule == nullptr) return call(count);
  switch (rule->effect) {
    case Effect::kErrno:
      errno = rule->error;
      return -1;
    case Effect::kShort: {
      ssize_t done = call(count > 1 ? count / 2 : count);
      if (op != Op::kFallocate || done != 0) return done;
      errno = ENOSPC;
      return -1;
    }
    case Effect::kEintrOnce:
      rule->nth = -1;  // the retry goes through
      rule->and_later = false;
      errno = EINTR;
      return -1;
    case Effect::kHold:
      Hold();
      break;
    case Effect::kStall:
      Stall();
      errno = EINTR;
      return -1;
    case Effect::kAwait:
      Stall();
      break;
    case Effect::kDelay:
      usleep(static_cast<useconds_t>(
          5000 * (count > 16384 ? (count + 16383) / 16384 : 1)));
      break;
    case Effect::kSize:
      break;
    case Effect::kUnaligned: {
      off_t at = offset >= 0 ? offset : lseek(fd, 0, SEEK_CUR);
      auto address = reinterpret_cast<std::uintptr_t>(buffer);
      if (at % rule->size != 0 || count % rule->size != 0 ||
          address % rule->size != 0) {
        errno = EINVAL;
        return -1;
      }
      break;
    }
  }
  return call(count);
}

// Depending on glibc and the offset width, the program reaches fstat as
// fstat, fstat64 or __fxstat64; each is stood in for.
template <typename Status>
int Sized(int fd, Status* st, int result) {
  Rule* rule = result == 0 ? Match(Op::kStat, fd, -1, -1, 0) : nullptr;
  if (rule != nullptr && rule->effect == Effect::kSize) {
    st->st_size = rule->size;
  }
  return result;
}

}  // namespace

extern "C" void* __libc_malloc(size_t size);
// Present when a sanitizer runtime is loaded. Its allocator must see every
// block that it is later asked to free, so the blocks come from it; without
// it they come from glibc's directly, as looking up the next malloc would
// itself allocate.
extern "C" [[gnu::weak]] void* __interceptor_malloc(size_t size);

extern "C" void* malloc(size_t size) {
  // getenv allocates nothing, so asking it from inside malloc is safe.
  static const char* limit = std::getenv("FERRIX_FAULT_MALLOC_OVER");
  if (limit != nullptr && size > std::strtoul(limit, nullptr, 10)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __interceptor_malloc != nullptr ? __interceptor_malloc(size)
                                         : __libc_malloc(size);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  ssize_t done = Apply(
      Op::kWrite, fd, -1, count, [&](size_t n) { return real(fd, buffer, n); },
      -1, buffer);
  const char* tee = std::getenv("FERRIX_FAULT_TEE");
  if (fd == STDOUT_FILENO && done > 0 && tee != nullptr) {
    int saved_errno = errno;
    int copy = open(tee, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (copy != -1) {
      real(copy, buffer, static_cast<size_t>(done));
      close(copy);
    }
    errno = saved_errno;
  }
  return done;
}

// The real calls go through fstatat, which no rule watches: looking up the
// next fstat with dlsym would allocate, and a sanitizer runtime calls fstat
// before its allocator is ready.
extern "C" int fstat(int fd, struct stat* st) {
  return Sized(fd, st, fstatat(fd, "", st, AT_EMPTY_PATH));
}

extern "C" int fstat64(int fd, struct stat64* st) {
  return Sized(fd, st, fstatat64(fd, "", st, AT_EMPTY_PATH));
}

extern "C" int __fxstat64(int, int fd, struct stat64* st) {
  return Sized(fd, st, fstatat64(fd, "", st, AT_EMPTY_PATH));
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  ssize_t done = Apply(
      Op::kRead, fd, -1, count, [&](size_t n) { return real(fd, buffer, n); },
      -1, buffer);
  RecordRead(fd, -1, count, done);
  return done;
}

// The program is built with 64-bit file offsets and imports these two under
// their *64 names (nm -D).
// The rule that makes bytes of `in` unreadable which a kernel copy of
// `count` bytes would read, or null: a damaged medium fails sendfile as it
// fails a read.
// (from `offset`, -1: from the file pointer).
const Rule* UnreadableRange(int in, size_t count, off_t offset = -1) {
  if (rule_count < 0) LoadRules();
  for (int i = 0; i < rule_count; ++i) {
    const Rule& rule = rules[i];
    if (rule.op == Op::kRead && rule.ranged && rule.effect == Effect::kErrno &&
        Watches(rule, in) && Touches(rule, in, offset, count)) {
      return &rule;
    }
  }
  return nullptr;
}

extern "C" ssize_t sendfile64(int out, int in, off64_t* offset,
                              size_t count) noexcept {
  static auto real =
      Next<ssize_t (*)(int, int, off64_t*, size_t)>("sendfile64");
  ssize_t done = -1;
  if (const Rule* unreadable = UnreadableRange(in, count)) {
    errno = unreadable->error;
  } else {
    done = Apply(Op::kSendfile, out, in, count,
                 [&](size_t n) { return real(out, in, offset, n); });
  }
  RecordMove("sendfile", in, out, count, done);
  return done;
}

extern "C" int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
  static auto real = Next<int (*)(int, int, off64_t, off64_t)>("fallocate64");
  return static_cast<int>(
      Apply(Op::kFallocate, fd, -1, static_cast<size_t>(length), [&](size_t n) {
        return real(fd, mode, offset, static_cast<off64_t>(n));
      }));
}

extern "C" int flock(int fd, int operation) {
  static auto real = Next<int (*)(int, int)>("flock");
  const char* effect = std::getenv("FERRIX_FAULT_FLOCK");
  if (effect != nullptr && std::strcmp(effect, "ok") == 0) return 0;
  return real(fd, operation);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
  static auto real = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  ssize_t done = Apply(
      Op::kRead, fd, -1, count,
      [&](size_t n) { return real(fd, buffer, n, offset); }, offset, buffer);
  RecordRead(fd, offset, count, done);
  return done;
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  return pread64(fd, buffer, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t count,
                            off64_t offset) {
  static auto real =
      Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  return Apply(
      Op::kPwrite, fd, -1, count,
      [&](size_t n) { return real(fd, buffer, n, offset); }, offset, buffer);
}

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t count,
                          off_t offset) {
  return pwrite64(fd, buffer, count, offset);
}

extern "C" ssize_t copy_file_range(int in, off64_t* in_offset, int out,
                                   off64_t* out_offset, size_t count,
                                   unsigned int flags) {
  static auto real =
      Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>(
          "copy_file_range");
  ssize_t done = -1;
  if (const Rule* unreadable =
          UnreadableRange(in, count, in_offset == nullptr ? -1 : *in_offset)) {
    errno = unreadable->error;
  } else {
    done = Apply(Op::kCopyFileRange, out, in, count, [&](size_t n) {
      return real(in, in_offset, out, out_offset, n, flags);
    });
  }
  RecordMove("copy_file_range", in, out, count, done);
  return done;
}

// Only the clone, the zeroing of a device and the question of its size are
// watched; every other request goes straight through.
extern "C" int ioctl(int fd, unsigned long request, ...) {
  static auto real = Next<int (*)(int, unsigned long, void*)>("ioctl");
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  auto call = [&](size_t) { return real(fd, request, argument); };
  if (request == FICLONERANGE) {
    const auto* range = static_cast<const file_clone_range*>(argument);
    int in = static_cast<int>(range->src_fd);
    int done = -1;
    if (const Rule* unreadable =
            UnreadableRange(in, range->src_length, range->src_offset)) {
      errno = unreadable->error;
    } else {
      done = static_cast<int>(
          Apply(Op::kFiclonerange, fd, in, range->src_length, call));
    }
    if (std::getenv("FERRIX_FAULT_RECORD") != nullptr) {
      char source[NAME_MAX + 1];
      char dest[NAME_MAX + 1];
      NameOf(in, source, sizeof source);
      NameOf(fd, dest, sizeof dest);
      Record(done, "ficlonerange %s %s %llu %llu %llu", source, dest,
             static_cast<unsigned long long>(range->src_offset),
             static_cast<unsigned long long>(range->src_length),
             static_cast<unsigned long long>(range->dest_offset));
    }
    return done;
  }
  if (request == BLKZEROOUT) {
    const auto* span = static_cast<const std::uint64_t*>(argument);
    return static_cast<int>(Apply(Op::kBlkzeroout, fd, -1, span[1], call));
  }
  if (request == BLKGETSIZE64) {
    return static_cast<int>(Apply(Op::kBlkgetsize64, fd, -1, 0, call));
  }
  return call(0);
}

extern "C" int ftruncate64(int fd, off64_t length) {
  static auto real = Next<int (*)(int, off64_t)>("ftruncate64");
  return static_cast<int>(Apply(Op::kFtruncate, fd, -1, 0,
                                [&](size_t) { return real(fd, length); }));
}

extern "C" int ftruncate(int fd, off_t length) {
  return ftruncate64(fd, length);
}

// Only the questions for data and holes are watched.
extern "C" off64_t lseek64(int fd, off64_t offset, int whence) {
  static auto real = Next<off64_t (*)(int, off64_t, int)>("lseek64");
  if (whence != SEEK_DATA && whence != SEEK_HOLE) {
    return real(fd, offset, whence);
  }
  return Apply(whence == SEEK_DATA ? Op::kSeekData : Op::kSeekHole, fd, -1, 0,
               [&](size_t) { return real(fd, offset, whence); });
}

extern "C" off_t lseek(int fd, off_t offset, int whence) {
  return lseek64(fd, offset, whence);
}
