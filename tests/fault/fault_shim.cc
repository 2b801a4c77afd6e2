// A fault-injection library for the end-to-end tests, loaded with LD_PRELOAD.
// FERRIX_FAULTS holds comma-separated rules "op:fd:nth:effect":
//   op      read or write
//   fd      the descriptor the rule watches
//   nth     the number of the call on that descriptor that fails (1 = first);
//           a trailing + fails that call and every later one
//   effect  an errno number (the call fails with it), or "short" (the call
//           moves only half of its bytes, at least one), or "eintr-once"
//           (the call is interrupted once before it goes through).
// Example: FERRIX_FAULTS=write:1:2:28 fails the second write to standard
// output with ENOSPC.
// FERRIX_FAULT_TEE names a file to which the bytes of every write to standard
// output that goes through are appended, so that a test can see what was
// printed when standard output must be a character device such as /dev/null.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

enum class Op { kRead, kWrite };
enum class Effect { kErrno, kShort, kEintrOnce };

struct Rule {
  Op op;
  int fd;
  long nth;
  bool and_later;
  Effect effect;
  int error;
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
    rule.op = std::strncmp(text, "read:", 5) == 0 ? Op::kRead : Op::kWrite;
    text = std::strchr(text, ':') + 1;
    rule.fd = static_cast<int>(std::strtol(text, &end, 10));
    rule.nth = std::strtol(end + 1, &end, 10);
    rule.and_later = *end == '+';
    if (rule.and_later) ++end;
    text = end + 1;
    if (std::strncmp(text, "short", 5) == 0) {
      rule.effect = Effect::kShort;
    } else if (std::strncmp(text, "eintr-once", 10) == 0) {
      rule.effect = Effect::kEintrOnce;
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

// The first rule that applies to this call, or null. Every rule that
// watches the descriptor counts the call, also when an earlier one fails it.
Rule* Match(Op op, int fd) {
  if (rule_count < 0) LoadRules();
  Rule* found = nullptr;
  for (int i = 0; i < rule_count; ++i) {
    Rule& rule = rules[i];
    if (rule.op != op || rule.fd != fd) continue;
    long call = ++rule.calls;
    bool fails = call == rule.nth || (rule.and_later && call > rule.nth);
    if (fails && found == nullptr) found = &rule;
  }
  return found;
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

template <typename Buffer, typename Real>
ssize_t Apply(Op op, int fd, Buffer buffer, size_t count, Real real) {
  Rule* rule = Match(op, fd);
  if (rule == nullptr) return real(fd, buffer, count);
  switch (rule->effect) {
    case Effect::kErrno:
      errno = rule->error;
      return -1;
    case Effect::kShort:
      return real(fd, buffer, count > 1 ? count / 2 : count);
    case Effect::kEintrOnce:
      rule->nth = -1;  // the retry goes through
      rule->and_later = false;
      errno = EINTR;
      return -1;
  }
  return real(fd, buffer, count);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  ssize_t done = Apply(Op::kWrite, fd, buffer, count, real);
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

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  return Apply(Op::kRead, fd, buffer, count, real);
}
