#include "core/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

namespace pelorin {
namespace {

// An open file descriptor, closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (it can report a delayed write error).
  bool reset() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

std::string shortName(const std::filesystem::path& nazwa) { return nazwa.filename().string(); }

FileResult missing(const std::filesystem::path& nazwa) {
  return {FileStatus::Missing, "Brak pliku " + shortName(nazwa)};
}
FileResult unreadable(const std::filesystem::path& nazwa) {
  return {FileStatus::Unreadable, "Nie potrafię odczytać pliku " + shortName(nazwa) + "."};
}
FileResult wrongSize(const std::filesystem::path& nazwa) {
  return {FileStatus::WrongSize,
          "Nie potrafię załadować danych z pliku " + shortName(nazwa) + ". Wielkość pliku jest błędna."};
}
FileResult writeFailed(const std::filesystem::path& nazwa, int error) {
  return {FileStatus::WriteFailed, "Nie potrafię zapisać pliku " + nazwa.string() + ".", error};
}

FileResult keepFailed(const std::filesystem::path& nazwa, const std::filesystem::path& kept, int error) {
  return {FileStatus::KeepFailed,
          "Nie potrafię zachować pliku " + nazwa.string() + " jako " + kept.string(), error};
}

// Reads exactly out.size() bytes; false on an error or an early end.
bool readAll(int fd, std::span<std::byte> out) {
  while (!out.empty()) {
    const ssize_t n = ::read(fd, out.data(), out.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out = out.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool writeAll(int fd, std::span<const std::byte> in) {
  while (!in.empty()) {
    const ssize_t n = ::write(fd, in.data(), in.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    in = in.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads a file that must hold exactly sizeof(Record) bytes into a fresh buffer; the caller
// copies it over the record only when the result is Ok.
template <typename Record>
FileResult readImage(const std::filesystem::path& nazwa, std::unique_ptr<std::byte[]>& buffer) {
  constexpr std::size_t size = sizeof(Record);
  // Opened without blocking: a named pipe in place of the file would otherwise hold the start up
  // for ever, before any window. Only a regular file is read (regular files ignore the flag).
  const Fd fd{::open(nazwa.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (!fd.valid()) return errno == ENOENT || errno == ENOTDIR ? missing(nazwa) : unreadable(nazwa);

  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return unreadable(nazwa);
  if (static_cast<std::uint64_t>(st.st_size) != size) return wrongSize(nazwa);

  buffer = std::make_unique_for_overwrite<std::byte[]>(size);
  if (!readAll(fd.get(), {buffer.get(), size})) return unreadable(nazwa);
  // The file grew while we read it: not the image we measured.
  std::byte extra{};
  if (::read(fd.get(), &extra, 1) != 0) return wrongSize(nazwa);
  return {};
}

template <typename Record>
FileResult loadImage(const std::filesystem::path& nazwa, Record& record) {
  std::unique_ptr<std::byte[]> buffer;
  FileResult result = readImage<Record>(nazwa, buffer);
  if (result.ok()) std::memcpy(static_cast<void*>(&record), buffer.get(), sizeof(Record));
  return result;
}

}  // namespace

FileResult KeepFileBytes(const std::filesystem::path& nazwa, const std::filesystem::path& kept) {
  const Fd in{::open(nazwa.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (!in.valid())
    return errno == ENOENT || errno == ENOTDIR ? missing(nazwa) : keepFailed(nazwa, kept, errno);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return keepFailed(nazwa, kept, errno);
  if (!S_ISREG(st.st_mode)) return keepFailed(nazwa, kept, EINVAL);

  std::string tmpName = kept.string() + ".XXXXXX";
  Fd out{::mkostemp(tmpName.data(), O_CLOEXEC)};
  if (!out.valid()) return keepFailed(nazwa, kept, errno);
  int error = 0;
  const auto step = [&error](bool ok) {
    if (!ok && error == 0) error = errno != 0 ? errno : EIO;
    return ok;
  };
  errno = 0;
  bool copied = step(::fchmod(out.get(), st.st_mode & 0666) == 0);
  // In pieces: a damaged file may be of any size.
  constexpr std::size_t kPiece = 1 << 20;
  const auto piece = std::make_unique_for_overwrite<std::byte[]>(kPiece);
  for (ssize_t n = 1; copied && n > 0;) {
    n = ::read(in.get(), piece.get(), kPiece);
    if (n < 0 && errno == EINTR) {
      n = 1;
      continue;
    }
    copied = step(n >= 0) &&
             step(writeAll(out.get(), {piece.get(), static_cast<std::size_t>(std::max<ssize_t>(n, 0))}));
  }
  copied = copied && step(::fsync(out.get()) == 0);
  if (!step(out.reset()) || !copied || !step(::rename(tmpName.c_str(), kept.c_str()) == 0)) {
    ::unlink(tmpName.c_str());
    return keepFailed(nazwa, kept, error);
  }
  return {};
}

void SanitizeRozklad(sRozklad& rozklad) {
  if (rozklad.relacjacount > RelacjaMax) rozklad.relacjacount = RelacjaMax;
  for (srelacja& r : rozklad.relacja) {
    r.numerkursu.clampLength();
    r.uwagi.clampLength();
    r.text_from.clampLength();
    r.text_to.clampLength();
    r.przez1.clampLength();
    r.przez2.clampLength();
    r.pathsound.clampLength();
  }
}

FileResult LoadRozklad(const std::filesystem::path& nazwa, sRozklad& rozklad) {
  FileResult result = loadImage(nazwa, rozklad);
  if (result.ok()) SanitizeRozklad(rozklad);
  return result;
}

FileResult ReadRozkladImage(const std::filesystem::path& nazwa, sRozklad& rozklad) {
  return loadImage(nazwa, rozklad);
}

FileResult LoadFlash(const std::filesystem::path& nazwa, sflashMono& flash) {
  return loadImage(nazwa, flash);
}

FileResult SaveRozklad(const std::filesystem::path& nazwa, const sRozklad& rozklad) {
  // The new file takes the old one's permissions, or the usual ones for a new file.
  mode_t mode = 0644;
  if (struct stat st{}; ::stat(nazwa.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::filesystem::path tmp = nazwa;
  tmp += ".XXXXXX";
  std::string tmpName = tmp.string();
  Fd fd{::mkostemp(tmpName.data(), O_CLOEXEC)};
  if (!fd.valid()) return writeFailed(nazwa, errno);

  // The first failing step's error number is kept for the operator's message.
  int error = 0;
  const auto step = [&error](bool ok) {
    if (!ok && error == 0) error = errno != 0 ? errno : EIO;
    return ok;
  };
  const std::span<const std::byte> image{reinterpret_cast<const std::byte*>(&rozklad), sizeof rozklad};
  errno = 0;
  const bool written =
      step(::fchmod(fd.get(), mode) == 0) && step(writeAll(fd.get(), image)) && step(::fsync(fd.get()) == 0);
  if (!step(fd.reset()) || !written || !step(::rename(tmpName.c_str(), nazwa.c_str()) == 0)) {
    ::unlink(tmpName.c_str());
    return writeFailed(nazwa, error);
  }

  // Make the rename itself durable. A failure here leaves a complete file either way.
  std::filesystem::path folder = nazwa.parent_path();
  if (folder.empty()) folder = ".";
  if (const Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; dir.valid())
    ::fsync(dir.get());
  return {};
}

}  // namespace pelorin
