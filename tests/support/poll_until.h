#pragma once
// Waiting for another thread to reach a state the test can observe: `done` is asked every couple
// of milliseconds until it holds or a deadline far beyond any normal wait passes, so a loaded
// machine neither fails the test nor lets it go on before the state is reached.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace pelorin::test {

inline constexpr std::chrono::milliseconds kGenerousDeadline{10'000};

template <class F>
bool pollUntil(F done, std::chrono::milliseconds timeout = kGenerousDeadline) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The calling thread's id as the kernel knows it.
inline pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Whether thread `tid` of this process sleeps in a wait (state S in /proc), e.g. on a condition
// variable: for a test whose thread has nothing else to wait for on its way there.
inline bool asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto name = line.rfind(')');  // the state follows the parenthesised command name
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

}  // namespace pelorin::test
