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

LockAttempt cannot(std::string reason) {
  return {std::nullopt, LockRefusal::CannotCreate, std::move(reason)};
}

std::string systemReason(int error) {
  if (error == ELOOP) return "w miejscu pliku blokady jest dowiązanie";
  return std::strerror(error);
}

// A folder every user shares: the system's (root's), sticky and writable by everyone.
bool sharedFolder(const char* folder) {
  struct stat st {};
  return ::lstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0 &&
         (st.st_mode & S_IWOTH) != 0;
}

constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// Opens the lock file as it is when it exists (made by another user, it could not be opened with
// O_CREAT in a sticky folder where the kernel protects regular files) and makes it when missing,
// never following a link planted in its place. None, with errno set, when neither works.
UniqueFd openLockFile(const std::filesystem::path& file) {
  for (int round = 0; round < 2; ++round) {
    UniqueFd fd(::open(file.c_str(), kOpenFlags));
    if (fd.valid() || errno != ENOENT) return fd;
    UniqueFd made(::open(file.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0644));
    if (made.valid()) {
      // Whatever the umask: every user's copy must be able to open it to lock it.
      if (::fchmod(made.get(), 0644) == 0) return made;
      const int error = errno;
      (void)made.close();
      errno = error;
      return {};
    }
    if (errno != EEXIST) return {};  // else another copy made it meanwhile: open that one
  }
  return {};
}

}  // namespace

LockAttempt SingleInstanceLock::acquire(const std::filesystem::path& file) {
  // A file removed or replaced between the open and the lock is not the lock any more: again.
  for (int round = 0; round < 3; ++round) {
    UniqueFd fd = openLockFile(file);
    if (!fd.valid()) return cannot(systemReason(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return cannot("to nie jest zwykły plik");
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error == EWOULDBLOCK) return {std::nullopt, LockRefusal::HeldByAnotherCopy, {}};
      return cannot(systemReason(error));
    }
    struct stat now {};
    if (::lstat(file.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      return {SingleInstanceLock(std::move(fd)), LockRefusal::None, {}};
  }
  return cannot("plik blokady jest wciąż zastępowany innym");
}

std::filesystem::path SingleInstanceLock::defaultFile() {
  const char* folder = sharedFolder("/run/lock") ? "/run/lock" : "/tmp";
  return std::filesystem::path(folder) / "PelorinTS.lock";
}

std::filesystem::path SingleInstanceLock::fileFromEnvironment() {
  if (const char* file = std::getenv("PELORIN_LOCK_FILE"); file != nullptr && *file != '\0') return file;
  return defaultFile();
}

}  // namespace pelorin
