/*
 * Writes a file's new content into a temporary file beside it, then renames that file over the
 * target, and records the first failing step's errno in error_ through step(). The constructor
 * picks the mode, which is the target's own or newFileMode. It refuses a target whose owner write
 * bit is clear and creates the temporary with mkostemp. write() appends to the temporary, and
 * commit() sets the mode, syncs, closes, renames and then syncs the folder. Once error_ is set,
 * every later write and commit fails, and abandon(), which the destructor also runs, unlinks any
 * temporary still named.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pelorin {

FileReplacement::FileReplacement(std::filesystem::path target, ReplaceOptions options)
    : target_(std::move(target)), mode_(options.newFileMode) {
  const std::filesystem::path folder = target_.parent_path();
  if (options.createFolder && !folder.empty()) {
    std::error_code ec;
    // A folder that cannot be made is not reported here; the error reaches error_ through the
    // mkostemp below. Passing ec keeps create_directories from throwing.
    std::filesystem::create_directories(folder, ec);
  }
  errno = 0;
  if (struct stat st{}; ::stat(target_.c_str(), &st) == 0) {
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type: st_mode
    // 0100640 gives 0640.
    mode_ = st.st_mode & 07777;
    // Its owner made it read-only: not ours to replace, even for a user the system lets through.
    if ((mode_ & S_IWUSR) == 0) {
      errno = EACCES;
      step(false);
      return;
    }
  } else if (!step(errno == ENOENT)) {
    return;
  }
  std::string pattern = (folder / replacementTemporaryPattern(target_.filename().string())).string();
  errno = 0;
  // mkostemp fills in the six X's inside pattern itself, so pattern then names the file actually
  // made.
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!step(fd.valid())) return;
  temporary_ = std::move(pattern);
  fd_ = std::move(fd);
}

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::step(bool done) {
  // Only the first failure is kept. An errno of 0 becomes EIO, so ok() still turns false when the
  // failing call left errno unset.
  if (!done && error_ == 0) error_ = errno != 0 ? errno : EIO;
  return done;
}

void FileReplacement::abandon() {
  (void)fd_.close();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool FileReplacement::write(std::span<const std::byte> bytes) {
  while (ok() && !bytes.empty()) {
    errno = 0;
    const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    // An interrupted write is retried and is not recorded as a failure.
    if (n < 0 && errno == EINTR) continue;
    // Without this, a write that returns 0 would loop forever with nothing recorded.
    if (n == 0) errno = EIO;
    // After a short write, the rest of the bytes go in the next round: writing 10 bytes where 4
    // are taken leaves 6.
    if (step(n > 0)) bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return ok();
}

bool FileReplacement::commit() {
  errno = 0;
  // The && stops at the first failure. fchmod is needed because mkostemp makes the file 0600.
  const bool written = ok() && step(::fchmod(fd_.get(), mode_) == 0) && step(::fsync(fd_.get()) == 0);
  // The close comes first, so it runs even after a failure, and a delayed write error it reports
  // still counts. The rename happens only when every step has succeeded.
  if (!step(fd_.close()) || !written || !step(::rename(temporary_.c_str(), target_.c_str()) == 0)) {
    abandon();
    return false;
  }
  // The temporary name no longer exists after the rename, so the destructor's abandon() must not
  // unlink it.
  temporary_.clear();
  // Make the rename itself last. A failure here leaves a complete file either way.
  const std::filesystem::path folder = target_.parent_path();
  // An empty parent means the target lies in the current folder. A folder that cannot be opened or
  // synced does not fail the commit.
  if (const UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      dir.valid())
    ::fsync(dir.get());
  return true;
}

std::error_code replaceFile(const std::filesystem::path& target, std::span<const std::byte> content,
                            ReplaceOptions options) {
  FileReplacement replacement(target, options);
  if (replacement.write(content) && replacement.commit()) return {};
  // error() is non-zero here, because every path to false in write and commit records a step
  // failure.
  return {replacement.error(), std::generic_category()};
}

std::error_code replaceFile(const std::filesystem::path& target, std::string_view content,
                            ReplaceOptions options) {
  return replaceFile(target, std::as_bytes(std::span(content.data(), content.size())), options);
}

std::string replacementTemporaryPattern(std::string_view targetName) {
  // For example, "config.ini" gives ".config.ini.XXXXXX".
  return "." + std::string(targetName) + ".XXXXXX";
}

std::string writeErrorCause(int error) {
  if (error == ENOSPC || error == EDQUOT) return "brak miejsca na dysku";
  if (error == EACCES || error == EPERM || error == EROFS) return "brak uprawnień do zapisu";
  // An error of 0 reads as EIO, so the message still names a failure.
  return std::strerror(error != 0 ? error : EIO);
}

std::string readErrorCause(int error) {
  if (error == EACCES || error == EPERM) return "brak uprawnień do odczytu";
  return std::strerror(error != 0 ? error : EIO);
}

std::string notAFileCause(mode_t mode) {
  if (S_ISDIR(mode)) return "w jego miejscu jest folder, a nie plik";
  if (S_ISFIFO(mode)) return "w jego miejscu jest potok nazwany (FIFO), a nie plik";
  return "w jego miejscu nie ma zwykłego pliku";
}

}  // namespace pelorin
