#include "platform/open_files.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>

namespace pelorin {
namespace {

// The most descriptors one process may have, whatever its hard limit says.
rlim_t kernelCeiling() {
  std::ifstream in("/proc/sys/fs/nr_open");
  unsigned long long n = 0;
  if (in >> n && n > 0) return static_cast<rlim_t>(n);
  return 1U << 20;
}

}  // namespace

std::uint64_t openFileLimit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  return r.rlim_cur == RLIM_INFINITY ? static_cast<std::uint64_t>(kernelCeiling()) : r.rlim_cur;
}

std::uint64_t raiseOpenFileLimit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != r.rlim_max) {
    rlimit raised = r;
    raised.rlim_cur = r.rlim_max == RLIM_INFINITY ? kernelCeiling() : r.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
      raised.rlim_cur = std::min(raised.rlim_cur, kernelCeiling());
      static_cast<void>(::setrlimit(RLIMIT_NOFILE, &raised));
    }
  }
  return openFileLimit();
}

ConnectionCaps connectionCaps(std::uint64_t limit, std::size_t statusWanted, std::size_t consoleWanted) {
  const std::uint64_t left = limit > kOwnFileReserve ? limit - kOwnFileReserve : 0;
  ConnectionCaps caps;
  // The console serves few operators; it gets an eighth of what is left at most.
  caps.console = static_cast<std::size_t>(std::clamp<std::uint64_t>(left / 8, 1, consoleWanted));
  const std::uint64_t forStatus = left > caps.console ? left - caps.console : 0;
  caps.statusPage = static_cast<std::size_t>(std::clamp<std::uint64_t>(forStatus, 1, statusWanted));
  return caps;
}

}  // namespace pelorin
