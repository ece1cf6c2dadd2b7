#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pelorin {
namespace {

LockAttempt cannot(std::string reason) { return {std::nullopt, LockRefusal::CannotCreate, std::move(reason)}; }

std::string systemReason() { return std::strerror(errno); }

}  // namespace

LockAttempt SingleInstanceLock::acquire(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return cannot(systemReason());
  // The lock is only as good as the folder: one that someone else owns or may write to could
  // hold a lock file of theirs (or a link to one) and so stop or fool every start.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return cannot(systemReason());
  if (!S_ISDIR(st.st_mode)) return cannot("to nie jest folder");
  if (st.st_uid != ::geteuid()) return cannot("folder należy do innego użytkownika");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return cannot("folder mogą zapisywać inni użytkownicy");

  const auto file = folder / "PelorinTS.lock";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return cannot(systemReason());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return {std::nullopt, LockRefusal::HeldByAnotherCopy, {}};
    errno = error;
    return cannot(systemReason());
  }
  return {SingleInstanceLock(fd), LockRefusal::None, {}};
}

std::filesystem::path SingleInstanceLock::defaultFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir != '\0') {
    return std::filesystem::path(dir) / "PelorinZBR";
  }
  return std::filesystem::temp_directory_path() / ("PelorinZBR-" + std::to_string(::getuid()));
}

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the flock
}

}  // namespace pelorin
