/*
 * Runs Run() on one background thread, once each time Hand() is called. Hand() sets busy and wakes
 * the thread. Serve() waits under the mutex for busy or ending, runs the job with the lock
 * released, then clears busy and wakes any waiter. WaitForThread() and the destructor block until
 * busy is false, and the destructor then sets ending and joins the thread.
 */
#include <pthread.h>
#include <signal.h>

#include "platform/worker.h"

namespace ferrix {

struct Worker::Thread {
  pthread_t id;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  bool busy = false;
  bool ending = false;

  static void* Main(void* worker) {
    static_cast<Worker*>(worker)->Serve();
    return nullptr;
  }
};

Worker::Worker() : thread_(std::make_unique<Thread>()) {
  // The thread starts with every signal blocked, so that a stop request is
  // never taken by it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  if (pthread_create(&thread_->id, nullptr, Thread::Main, this) != 0) {
    thread_.reset();
  }
  // The new thread keeps the all-blocked mask it inherited at creation; only the calling thread
  // gets its own mask back.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

Worker::~Worker() {
  if (!thread_) return;
  pthread_mutex_lock(&thread_->lock);
  while (thread_->busy) pthread_cond_wait(&thread_->changed, &thread_->lock);
  thread_->ending = true;
  pthread_cond_broadcast(&thread_->changed);
  pthread_mutex_unlock(&thread_->lock);
  pthread_join(thread_->id, nullptr);
}

void Worker::Serve() {
  pthread_mutex_lock(&thread_->lock);
  for (;;) {
    while (!thread_->busy && !thread_->ending) {
      pthread_cond_wait(&thread_->changed, &thread_->lock);
    }
    // Busy is checked before ending, so a job handed together with ending still runs first.
    if (!thread_->busy) break;
    pthread_mutex_unlock(&thread_->lock);
    // The lock is released during Run(), so Hand() and WaitForThread() never wait on the job
    // itself.
    Run();
    pthread_mutex_lock(&thread_->lock);
    thread_->busy = false;
    pthread_cond_broadcast(&thread_->changed);
  }
  pthread_mutex_unlock(&thread_->lock);
}

void Worker::Hand() {
  pthread_mutex_lock(&thread_->lock);
  thread_->busy = true;
  pthread_cond_broadcast(&thread_->changed);
  pthread_mutex_unlock(&thread_->lock);
}

void Worker::WaitForThread() {
  pthread_mutex_lock(&thread_->lock);
  while (thread_->busy) pthread_cond_wait(&thread_->changed, &thread_->lock);
  pthread_mutex_unlock(&thread_->lock);
}

}  // namespace ferrix
