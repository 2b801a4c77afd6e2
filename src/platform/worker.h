// A second thread that does one job at a time beside the caller, so that
// two streams of work (the read-back's two readers) go on at once on two
// processors. The thread takes no stop request: those stay
// with the thread made to take them. Where no thread can be made, each job
// runs at once in the caller's.
#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace ferrix {

class Worker {
 public:
  Worker();
  // Waits for the job started last, then ends the thread.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Waits for the job before, then starts `job` and returns.
  void Start(std::function<void()> job);

  // Waits until the job started last is done; what it threw is thrown
  // here.
  void Wait();

 private:
  // The system's thread and what it waits on; none where none was made.
  struct Thread;

  // The worker's thread: runs each job started, until the worker ends.
  void Serve();
  // Runs the job, keeping what it throws for Wait.
  void Run();
  // Has the thread run the job; waits until it is done.
  void Hand();
  void WaitForThread();

  std::unique_ptr<Thread> thread_;
  std::function<void()> job_;
  std::exception_ptr failure_;
};

}  // namespace ferrix
