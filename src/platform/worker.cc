#include "platform/worker.h"

namespace ferrix {

void Worker::Run() {
  try {
    job_();
  } catch (...) {
    failure_ = std::current_exception();
  }
  job_ = nullptr;
}

}  // namespace ferrix
