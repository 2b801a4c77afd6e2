/*
 * Runs jobs on Worker's thread when it has one, else inline; a thrown exception waits in failure_
 * for the next Wait.
 */
#include "platform/worker.h"

#include <utility>

namespace ferrix {

void Worker::Run() {
  try {
    job_();
  } catch (...) {
    failure_ = std::current_exception();
  }
  job_ = nullptr;
}

void Worker::Start(std::function<void()> job) {
  Wait();
  job_ = std::move(job);
  if (thread_) {
    Hand();
  } else {
    Run();
    // Inline, the Wait right after rethrows the job's failure from Start itself.
    Wait();
  }
}

void Worker::Wait() {
  if (thread_) WaitForThread();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace ferrix
