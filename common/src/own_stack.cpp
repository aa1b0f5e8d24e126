// Work run on a thread with a stack of its own size.
#include "common/own_stack.h"

#include <pthread.h>

#include <exception>
#include <system_error>

namespace common {
namespace {

// Shared by the caller and the new thread: it lives in the caller's frame, and the caller joins
// the thread before it reads `thrown`.
struct Job {
  const std::function<void()>* work;
  std::exception_ptr thrown;
};

// Catches everything so that no exception leaves the thread function, which would end the process;
// the caught one waits in `thrown` for the caller.
void* RunJob(void* argument) {
  Job& job = *static_cast<Job*>(argument);
  try {
    (*job.work)();
  } catch (...) {
    job.thrown = std::current_exception();
  }
  return nullptr;
}

// Destroys the attributes on every way out of RunOnOwnStack, the two throws included.
class ThreadAttributes {
 public:
  ThreadAttributes() { pthread_attr_init(&attributes_); }
  ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_;
};

}  // namespace

void RunOnOwnStack(std::size_t stack_bytes, const std::function<void()>& work) {
  ThreadAttributes attributes;
  int error = pthread_attr_setstacksize(attributes.get(), stack_bytes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "thread stack size");
  Job job{&work, nullptr};
  pthread_t thread;
  error = pthread_create(&thread, attributes.get(), RunJob, &job);
  if (error != 0) throw std::system_error(error, std::generic_category(), "thread start");
  // After the join the thread has stopped writing `job.thrown`, so reading it here sees the
  // thread's result.
  pthread_join(thread, nullptr);
  if (job.thrown) std::rethrow_exception(job.thrown);
}

}  // namespace common
