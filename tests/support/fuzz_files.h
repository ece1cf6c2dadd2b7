#pragma once
// Files of the fuzz targets: a target writes its input where the code under test reads it, in a
// folder of its own under the temporary folder, made once per process.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace pelorin::fuzz {

inline const std::filesystem::path& scratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "pelorin-fuzz-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    return std::filesystem::path(dir);
  }();
  return folder;
}

inline std::filesystem::path scratchFile(std::string_view name) { return scratchFolder() / name; }

inline void writeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file of `fileSize` bytes, zero (sparse) but for `bytes` at each of `offsets` (cut at its end).
inline void writeSparseFile(const std::filesystem::path& file, std::size_t fileSize,
                            std::span<const std::uint8_t> bytes, std::initializer_list<std::size_t> offsets) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (::ftruncate(fd, static_cast<off_t>(fileSize)) != 0) std::abort();
  for (const std::size_t at : offsets) {
    const std::size_t n = std::min(bytes.size(), fileSize - std::min(at, fileSize));
    if (::pwrite(fd, bytes.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) std::abort();
  }
  ::close(fd);
}

// A data file that is read only at its exact size. The first input byte chooses the file: even,
// the rest of the input itself (sizes, truncations); odd, a file of `fileSize` bytes holding the
// rest of the input after its first four bytes at the offset those give and at `alsoAt`, so damaged
// counts, length bytes and per-record values reach the readers. False: too short to say.
inline bool writeSizedInput(const std::filesystem::path& file, std::size_t fileSize, std::size_t alsoAt,
                            std::span<const std::uint8_t> input) {
  if (input.empty()) return false;
  const bool fullSize = (input[0] & 1) != 0;
  input = input.subspan(1);
  if (!fullSize) {
    writeFile(file, input);
    return true;
  }
  if (input.size() < 4) return false;
  std::uint32_t offset = 0;
  std::memcpy(&offset, input.data(), 4);
  writeSparseFile(file, fileSize, input.subspan(4), {offset % fileSize, alsoAt});
  return true;
}

}  // namespace pelorin::fuzz
