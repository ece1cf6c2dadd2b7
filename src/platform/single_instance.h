#pragma once
// The one-copy-per-user rule: a lock file held (flock) for the life of the process. The kernel
// drops the lock when the process ends in any way, so a crashed copy never blocks the next start.

#include <filesystem>
#include <optional>

namespace pelorin {

class SingleInstanceLock {
 public:
  // Takes the lock "<folder>/PelorinTS.lock". Returns nothing when another process holds it or
  // the file cannot be opened.
  [[nodiscard]] static std::optional<SingleInstanceLock> acquire(const std::filesystem::path& folder);

  // The folder of the user's runtime files: $XDG_RUNTIME_DIR, else the temporary folder.
  [[nodiscard]] static std::filesystem::path defaultFolder();

  SingleInstanceLock(SingleInstanceLock&& other) noexcept;
  SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  ~SingleInstanceLock();

 private:
  explicit SingleInstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace pelorin
