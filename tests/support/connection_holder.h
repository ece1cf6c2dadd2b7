#pragma once
// Many connections to a loopback port, held open by a child process: their descriptors count
// against the child's open-file limit, not the test's, so a test may lower its own limit and
// still have hundreds of peers. Also: the test's soft open-file limit lowered for a while.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace pelorin::test {

class ConnectionHolder {
 public:
  // Starts the child, which connects `count` times to 127.0.0.1:`port` and sends `request` on
  // each once connect() is called. The child only makes system calls: the test may have threads
  // running. Everything this process needs for it is opened here.
  ConnectionHolder(std::uint16_t port, int count, std::string_view request) {
    int ready[2] = {-1, -1};
    int hold[2] = {-1, -1};
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      char go = 0;
      if (::read(hold[0], &go, 1) != 1) ::_exit(0);
      rlimit r{};
      ::getrlimit(RLIMIT_NOFILE, &r);
      r.rlim_cur = r.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &r);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      int made = 0;
      for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) continue;
        ++made;
        static_cast<void>(::send(fd, request.data(), request.size(), MSG_NOSIGNAL));
      }
      static_cast<void>(::write(ready[1], &made, sizeof made));
      char byte = 0;
      static_cast<void>(::read(hold[0], &byte, 1));  // until the test lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    ready_ = ready[0];
  }
  ~ConnectionHolder() { release(); }
  ConnectionHolder(const ConnectionHolder&) = delete;
  ConnectionHolder& operator=(const ConnectionHolder&) = delete;

  // Makes the connections; returns how many were made.
  int connect() {
    const char go = 1;
    if (pid_ > 0 && ::write(hold_, &go, 1) == 1)
      static_cast<void>(::read(ready_, &connected_, sizeof connected_));
    return connected_;
  }
  // Closes every connection (the child ends).
  void release() {
    if (hold_ >= 0) ::close(hold_);
    if (ready_ >= 0) ::close(ready_);
    hold_ = ready_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  int ready_ = -1;
  int connected_ = 0;
};

// Descriptors this process has open now.
inline int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n - 1;  // the listing's own
}

// The soft open-file limit set to `soft` until the end of the scope (or restore()).
class LoweredOpenFileLimit {
 public:
  explicit LoweredOpenFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~LoweredOpenFileLimit() { restore(); }
  LoweredOpenFileLimit(const LoweredOpenFileLimit&) = delete;
  LoweredOpenFileLimit& operator=(const LoweredOpenFileLimit&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

  // Takes every descriptor still free under the limit (the limit bounds descriptor numbers, so
  // gaps below it count too), as other files of a process would.
  void takeTheRest() {
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
  }
  // Gives back what takeTheRest() took and the limit.
  void restore() {
    for (const int fd : taken_) ::close(fd);
    taken_.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  bool ok_ = false;
  std::vector<int> taken_;
};

// CPU seconds this process has used, all threads.
inline double processCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace pelorin::test
