#pragma once
// The one-copy-per-computer rule: a lock file held (flock) for the life of the process. It lies in
// a folder that every user and every environment of the computer shares (a desktop session, ssh,
// cron, a service unit with a /tmp of its own), so a second copy is refused whoever starts it and
// however. The kernel drops the lock when the process ends in any way, so a crashed copy never
// blocks the next start.
//
// The folder is open to every user (sticky, like /tmp): the lock file is opened without following
// a link, must be a plain file, and is only read, never written, so a file planted there can
// neither be overwritten through us nor hold up the start (a named pipe would otherwise block
// the open). Whoever makes the file leaves it readable by everyone, whatever the umask, since
// flock needs no more than that.
//
// A lock that is held by another copy and a lock that cannot be taken at all are told apart: the
// latter (a missing folder, a link or a folder in the file's place) must still end the program,
// since two copies must never share the controllers' port, but with its own reason.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/unique_fd.h"

namespace pelorin {

enum class LockRefusal { None, HeldByAnotherCopy, CannotCreate };

struct LockAttempt;

class SingleInstanceLock {
 public:
  // Takes the lock `file`, made when missing. Its folder must exist.
  [[nodiscard]] static LockAttempt acquire(const std::filesystem::path& file);

  // The computer's lock file "PelorinTS.lock": in /run/lock, the system's folder for lock files,
  // which no service's private /tmp hides; in /tmp where there is no such folder (sticky and
  // writable by everyone). The same for every user and environment of the computer.
  [[nodiscard]] static std::filesystem::path defaultFile();
  // The lock file in force: $PELORIN_LOCK_FILE when set and not empty (tests and benchmarks that
  // run copies side by side give each its own), else defaultFile().
  [[nodiscard]] static std::filesystem::path fileFromEnvironment();

 private:
  explicit SingleInstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing the last descriptor releases the flock
};

struct LockAttempt {
  std::optional<SingleInstanceLock> lock;
  LockRefusal refusal = LockRefusal::None;
  std::string reason;  // CannotCreate: why, in the system's words or ours
};

}  // namespace pelorin
