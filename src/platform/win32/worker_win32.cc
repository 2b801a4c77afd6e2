/*
 * Backs Worker with one Windows thread and two auto-reset events: Hand marks a job busy and
 * signals go; Serve wakes, runs it and signals done; WaitForThread waits on done only while busy.
 * The destructor waits out any job, sets ending and signals go, so Serve returns before the join.
 */
#include <windows.h>

#include "platform/worker.h"

namespace ferrix {

struct Worker::Thread {
  HANDLE id = nullptr;
  // Set when a job is started or the worker ends, and when a job is done.
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  bool busy = false;
  bool ending = false;

  ~Thread() {
    if (go) CloseHandle(go);
    if (done) CloseHandle(done);
    if (id) CloseHandle(id);
  }

  static DWORD WINAPI Main(void* worker) {
    static_cast<Worker*>(worker)->Serve();
    return 0;
  }
};

Worker::Worker() : thread_(std::make_unique<Thread>()) {
  if (thread_->go && thread_->done) {
    thread_->id = CreateThread(nullptr, 0, Thread::Main, this, 0, nullptr);
  }
  // Without its events or its thread, all of it is dropped and jobs run in the caller's thread.
  if (!thread_->id) thread_.reset();
}

Worker::~Worker() {
  if (!thread_) return;
  WaitForThread();
  thread_->ending = true;
  SetEvent(thread_->go);
  WaitForSingleObject(thread_->id, INFINITE);
}

void Worker::Serve() {
  for (;;) {
    WaitForSingleObject(thread_->go, INFINITE);
    if (thread_->ending) return;
    Run();
    SetEvent(thread_->done);
  }
}

void Worker::Hand() {
  thread_->busy = true;
  SetEvent(thread_->go);
}

void Worker::WaitForThread() {
  if (!thread_->busy) return;
  WaitForSingleObject(thread_->done, INFINITE);
  thread_->busy = false;
}

}  // namespace ferrix
