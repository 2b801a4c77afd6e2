// Direct requests of a disk on Linux: a second open of it with O_DIRECT,
// and the requests queued on an io_uring where the kernel offers one, so
// that several are in flight; otherwise each is done as it is started.
// The ring is driven through its system calls: the few operations used here
// need no library, so the program has none to depend on.
#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/direct_transfer.h"
#include "platform/way_log.h"

namespace ferrix {
namespace {

// What both queues share: the direct descriptor and its sector.
class PosixDirectDevice : public DirectDevice {
 public:
  PosixDirectDevice(int fd, int sector) : fd_(fd), sector_(sector) {}
  ~PosixDirectDevice() override { close(fd_); }

  int sector_size() const override { return sector_; }

  int ReadSector(std::int64_t position, unsigned char* buffer) override {
    ssize_t done;
    do {
      done = pread(fd_, buffer, static_cast<std::size_t>(sector_), position);
    } while (done == -1 && errno == EINTR);
    return done < 0 ? -1 : static_cast<int>(done);
  }

 protected:
  int fd_;
  int sector_;
};

// Each request done at once, in the caller's thread.
class PlainQueue : public PosixDirectDevice {
 public:
  PlainQueue(int fd, int sector, bool writes)
      : PosixDirectDevice(fd, sector), writes_(writes) {}

  void Start(int slot, unsigned char* buffer, int count,
             std::int64_t position) override {
    ssize_t done;
    do {
      done =
          writes_
              ? pwrite(fd_, buffer, static_cast<std::size_t>(count), position)
              : pread(fd_, buffer, static_cast<std::size_t>(count), position);
    } while (done == -1 && errno == EINTR);
    ended_.push_back({slot, done < 0 ? -errno : static_cast<int>(done)});
  }

  int Finish(int* result) override {
    Ended ended = ended_.front();
    ended_.pop_front();
    return Report(ended, result);
  }

 private:
  struct Ended {
    int slot;
    int result;
  };

  static int Report(const Ended& ended, int* result) {
    if (ended.result < 0) errno = -ended.result;
    *result = ended.result < 0 ? -1 : ended.result;
    return ended.slot;
  }

  bool writes_;
  std::deque<Ended> ended_;
};

int RingSetup(unsigned entries, io_uring_params* params) {
  return static_cast<int>(syscall(__NR_io_uring_setup, entries, params));
}

int RingEnter(int ring, unsigned submit, unsigned wait, unsigned flags) {
  return static_cast<int>(
      syscall(__NR_io_uring_enter, ring, submit, wait, flags, nullptr, 0));
}

// An io_uring and its rings as mapped into the process.
class Ring {
 public:
  // Sets up a ring for `entries` requests; ok() tells whether the kernel
  // gave one.
  explicit Ring(unsigned entries) {
    io_uring_params params = {};
    fd_ = RingSetup(entries, &params);
    if (fd_ >= 0) ok_ = Map(params);
  }
  ~Ring() {
    if (sqes_ != MAP_FAILED) munmap(sqes_, sqes_size_);
    if (cq_ring_ != MAP_FAILED && cq_ring_ != sq_ring_) {
      munmap(cq_ring_, cq_size_);
    }
    if (sq_ring_ != MAP_FAILED) munmap(sq_ring_, sq_size_);
    if (fd_ >= 0) close(fd_);
  }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  bool ok() const { return ok_; }

  // Queues a request and hands it to the kernel. Returns 0 or the error.
  int Submit(const io_uring_sqe& request) {
    unsigned tail = *sq_tail_;
    unsigned index = tail & *sq_mask_;
    static_cast<io_uring_sqe*>(sqes_)[index] = request;
    sq_array_[index] = index;
    __atomic_store_n(sq_tail_, tail + 1, __ATOMIC_RELEASE);
    int entered;
    do {
      entered = RingEnter(fd_, 1, 0, 0);
    } while (entered < 0 && errno == EINTR);
    return entered < 0 ? errno : 0;
  }

  // Waits for the next request to end and returns what the kernel told.
  io_uring_cqe Next() {
    for (;;) {
      unsigned head = *cq_head_;
      if (head != __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE)) {
        io_uring_cqe entry = cqes_[head & *cq_mask_];
        __atomic_store_n(cq_head_, head + 1, __ATOMIC_RELEASE);
        return entry;
      }
      // Only a signal cuts the wait short; the requests go on meanwhile.
      RingEnter(fd_, 0, 1, IORING_ENTER_GETEVENTS);
    }
  }

 private:
  static void* MapRing(int ring, std::size_t size, off_t what) {
    return mmap(nullptr, size, PROT_READ | PROT_WRITE,
                MAP_SHARED | MAP_POPULATE, ring, what);
  }

  bool Map(const io_uring_params& params) {
    sq_size_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    cq_size_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (single) sq_size_ = cq_size_ = std::max(sq_size_, cq_size_);
    sq_ring_ = MapRing(fd_, sq_size_, IORING_OFF_SQ_RING);
    if (sq_ring_ == MAP_FAILED) return false;
    cq_ring_ = single ? sq_ring_ : MapRing(fd_, cq_size_, IORING_OFF_CQ_RING);
    sqes_size_ = params.sq_entries * sizeof(io_uring_sqe);
    sqes_ = MapRing(fd_, sqes_size_, IORING_OFF_SQES);
    if (cq_ring_ == MAP_FAILED || sqes_ == MAP_FAILED) return false;
    auto* sq = static_cast<char*>(sq_ring_);
    auto* cq = static_cast<char*>(cq_ring_);
    sq_tail_ = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
    sq_mask_ = reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
    sq_array_ = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
    cq_head_ = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
    cq_tail_ = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
    cq_mask_ = reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
    cqes_ = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
    return true;
  }

  int fd_ = -1;
  bool ok_ = false;
  void* sq_ring_ = MAP_FAILED;
  void* cq_ring_ = MAP_FAILED;
  void* sqes_ = MAP_FAILED;
  std::size_t sq_size_ = 0;
  std::size_t cq_size_ = 0;
  std::size_t sqes_size_ = 0;
  unsigned* sq_tail_ = nullptr;
  unsigned* sq_mask_ = nullptr;
  unsigned* sq_array_ = nullptr;
  unsigned* cq_head_ = nullptr;
  unsigned* cq_tail_ = nullptr;
  unsigned* cq_mask_ = nullptr;
  io_uring_cqe* cqes_ = nullptr;
};

// The requests queued on an io_uring: the kernel works on all of them at
// once, and tells each end in the completion ring. Every request has ended
// before a transfer returns, so the buffers are no longer the kernel's
// when the ring goes.
class UringQueue : public PosixDirectDevice {
 public:
  UringQueue(int fd, int sector, bool writes, std::unique_ptr<Ring> ring)
      : PosixDirectDevice(fd, sector),
        writes_(writes),
        ring_(std::move(ring)) {}

  void Start(int slot, unsigned char* buffer, int count,
             std::int64_t position) override {
    iov_[slot] = {buffer, static_cast<std::size_t>(count)};
    io_uring_sqe request = {};
    // The vectored operations are the kernel's oldest, there since the
    // ring itself.
    request.opcode = writes_ ? IORING_OP_WRITEV : IORING_OP_READV;
    request.fd = fd_;
    request.addr = reinterpret_cast<std::uintptr_t>(&iov_[slot]);
    request.len = 1;
    request.off = static_cast<std::uint64_t>(position);
    request.user_data = static_cast<std::uint64_t>(slot);
    if (int error = ring_->Submit(request)) failed_.push_back({slot, error});
  }

  int Finish(int* result) override {
    if (!failed_.empty()) {
      Failed failed = failed_.front();
      failed_.pop_front();
      errno = failed.error;
      *result = -1;
      return failed.slot;
    }
    io_uring_cqe entry = ring_->Next();
    if (entry.res < 0) errno = -entry.res;
    *result = entry.res < 0 ? -1 : entry.res;
    return static_cast<int>(entry.user_data);
  }

 private:
  struct Failed {
    int slot;
    int error;
  };

  bool writes_;
  std::unique_ptr<Ring> ring_;
  std::array<iovec, kDirectDepth> iov_ = {};
  std::deque<Failed> failed_;
};

}  // namespace

std::unique_ptr<DirectDevice> OpenDirectDevice(FileHandle file, bool writes) {
  if (!IsDevice(file)) return nullptr;
  int sector = SectorSizeOf(file);
  // A new open of the device, not a copy of the descriptor, whose flag
  // would apply to both. Writes read the sectors they change in part.
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", static_cast<int>(file));
  int fd = open(path, (writes ? O_RDWR : O_RDONLY) | O_DIRECT | O_CLOEXEC);
  if (fd == -1) return nullptr;
  if (!PlainQueueKnob()) {
    auto ring = std::make_unique<Ring>(kDirectDepth);
    if (ring->ok()) {
      NoteWayTaken("io_uring");
      return std::make_unique<UringQueue>(fd, sector, writes, std::move(ring));
    }
  }
  NoteWayTaken("plain-queue");
  return std::make_unique<PlainQueue>(fd, sector, writes);
}

}  // namespace ferrix
