#include "core/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include "platform/replace_file.h"
#include "platform/unique_fd.h"

namespace pelorin {
namespace {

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

// `cause` in the operator's words: why the file could not be read, or its copy not written.
FileResult keepFailed(const std::filesystem::path& nazwa, const std::filesystem::path& kept, int error,
                      const std::string& cause) {
  return {FileStatus::KeepFailed,
          "Nie potrafię zachować uszkodzonego oryginału pliku " + nazwa.string() + " jako " + kept.string() +
              " (" + cause + ")",
          error};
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

// Reads a file that must hold exactly sizeof(Record) bytes into a fresh buffer; the caller
// copies it over the record only when the result is Ok.
template <typename Record>
FileResult readImage(const std::filesystem::path& nazwa, std::unique_ptr<std::byte[]>& buffer) {
  constexpr std::size_t size = sizeof(Record);
  // Opened without blocking: a named pipe in place of the file would otherwise hold the start up
  // for ever, before any window. Only a regular file is read (regular files ignore the flag).
  const UniqueFd fd{::open(nazwa.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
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
  const auto unread = [&](int error) { return keepFailed(nazwa, kept, error, readErrorCause(error)); };
  const UniqueFd in{::open(nazwa.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (!in.valid()) return errno == ENOENT || errno == ENOTDIR ? missing(nazwa) : unread(errno);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return unread(errno);
  if (!S_ISREG(st.st_mode)) return keepFailed(nazwa, kept, EINVAL, notAFileCause(st.st_mode));

  // Replaced whole, with the damaged file's mode: a kill midway leaves the last copy kept.
  FileReplacement copy(kept, {.newFileMode = static_cast<mode_t>(st.st_mode & 0666)});
  // In pieces: a damaged file may be of any size.
  constexpr std::size_t kPiece = 1 << 20;
  const auto piece = std::make_unique_for_overwrite<std::byte[]>(kPiece);
  int readError = 0;
  for (ssize_t n = 1; n > 0 && copy.ok();) {
    n = ::read(in.get(), piece.get(), kPiece);
    if (n < 0 && errno == EINTR) {
      n = 1;
      continue;
    }
    if (n < 0) readError = errno;
    if (n > 0) copy.write({piece.get(), static_cast<std::size_t>(n)});
  }
  if (readError != 0) return unread(readError);
  if (!copy.commit()) return keepFailed(nazwa, kept, copy.error(), writeErrorCause(copy.error()));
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
  const std::span<const std::byte> image{reinterpret_cast<const std::byte*>(&rozklad), sizeof rozklad};
  if (const std::error_code error = replaceFile(nazwa, image)) return writeFailed(nazwa, error.value());
  return {};
}

}  // namespace pelorin
