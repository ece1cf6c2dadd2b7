#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>

namespace pelorin {

void lowerCurrentThreadPriority() {
  // On Linux the nice value belongs to the thread (its kernel task id), not the whole process.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (errno != 0) return;
  (void)setpriority(PRIO_PROCESS, tid, std::min(19, current + 10));
}

void runAtLowerPriority(const std::function<void()>& work) {
  std::exception_ptr failure;
  std::thread worker([&] {
    lowerCurrentThreadPriority();
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace pelorin
