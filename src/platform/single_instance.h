#pragma once
// The one-copy-per-user rule: a lock file held (flock) for the life of the process. The kernel
// drops the lock when the process ends in any way, so a crashed copy never blocks the next start.
//
// A lock that is held by another copy and a lock that cannot be made at all are told apart: the
// latter (a runtime folder that is a file, read-only, or prepared by another user) must still end
// the program, since two copies must never share the controllers' port, but with its own reason.

#include <filesystem>
#include <optional>
#include <string>

namespace pelorin {

class SingleInstanceLock;

enum class LockRefusal { None, HeldByAnotherCopy, CannotCreate };

struct LockAttempt;

class SingleInstanceLock {
 public:
  // Takes the lock "<folder>/PelorinTS.lock". The folder is made when missing (mode 0700) and
  // must be a folder of the current user that no one else may write to.
  [[nodiscard]] static LockAttempt acquire(const std::filesystem::path& folder);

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

struct LockAttempt {
  std::optional<SingleInstanceLock> lock;
  LockRefusal refusal = LockRefusal::None;
  std::string reason;  // CannotCreate: why, in the system's words or ours
};

}  // namespace pelorin
