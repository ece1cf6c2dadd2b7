// libFuzzer target: a timetable file from outside, then today's schedules and their questions
// built from whatever it held.
//
// The first input byte chooses the file: even, the input itself (sizes, truncations); odd, a
// file of the right size holding the rest of the input at the offset its first four bytes give,
// so damaged counts, length bytes and per-day values reach the readers.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/data_files.h"
#include "core/schedules.h"

namespace {

using namespace pelorin;

const std::filesystem::path& scratchFile() {
  static const std::filesystem::path file = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "pelorin-fuzz-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    return std::filesystem::path(dir) / "Rozklad.ZBR";
  }();
  return file;
}

void writeFile(const std::uint8_t* data, std::size_t size) {
  std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A file of the timetable's size, zero (sparse) but for `size` bytes of `data` at `offset`
// and, so that short inputs reach the count and the first run, at offset 8 as well.
void writeImage(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  const int fd = ::open(scratchFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (::ftruncate(fd, sizeof(sRozklad)) != 0) std::abort();
  const auto put = [&](std::size_t at) {
    const std::size_t n = std::min(size, sizeof(sRozklad) - at);
    if (::pwrite(fd, data, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) std::abort();
  };
  put(offset);
  put(8);
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool fullSize = (data[0] & 1) != 0;
  ++data;
  --size;

  if (!fullSize) {
    writeFile(data, size);
  } else {
    if (size < 4) return 0;
    std::uint32_t offset = 0;
    std::memcpy(&offset, data, 4);
    writeImage(data + 4, size - 4, offset % sizeof(sRozklad));
  }

  static const auto rozklad = std::make_unique<sRozklad>();
  if (!LoadRozklad(scratchFile(), *rozklad).ok()) return 0;

  static const auto today = std::make_unique<TodaySchedules>();
  struct Date {
    int y, m, d;
  };
  for (const Date date : {Date{2014, 1, 1}, Date{2016, 12, 31}, Date{2020, 6, 15}}) {
    today->rebuild(*rozklad, date.y, date.m, date.d);
    (void)CreateHarmonogram(*rozklad, 1 + date.d % PeronSlots, date.y, date.m, date.d);
    for (int bay = 0; bay <= PeronSlots + 1; ++bay) {
      const int now = date.d * 40;
      (void)today->TrwajacyKurs(bay, now, {});
      (void)today->IleTrwajacychKursow(bay, now, {30, 30});
      (void)today->NajblizszyKurs(bay, now, {0, 0});
      if (const sHarmonogram* h = today->slot(bay))
        for (int i = 1; i <= h->count(); ++i) (void)h->entry(i).cel.utf8();
    }
  }
  return 0;
}
