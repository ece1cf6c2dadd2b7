// libFuzzer target: a timetable file imported in the timetable window, then listed, filtered and
// sorted there as an operator would.
//
// The first input byte chooses the file: even, the input itself (sizes, truncations); odd, a
// file of the right size holding the rest of the input at the offset its first four bytes give
// and at the run count, so damaged counts, length bytes and per-day values reach the check.
// An imported timetable must pass the check it was taken with, whatever the window does next.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "editors/timetable_files.h"
#include "editors/timetable_model.h"
#include "support/fake_dialogs.h"

namespace {

using namespace pelorin;

const std::filesystem::path& scratchFile() {
  static const std::filesystem::path file = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "pelorin-fuzz-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    return std::filesystem::path(dir) / "import.zrk";
  }();
  return file;
}

void writeFile(const std::uint8_t* data, std::size_t size) {
  std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A file of the timetable's size, zero (sparse) but for `size` bytes of `data` at `offset` and at
// the run count.
void writeImage(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  const int fd = ::open(scratchFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (::ftruncate(fd, sizeof(sRozklad)) != 0) std::abort();
  const auto put = [&](std::size_t at) {
    const std::size_t n = std::min(size, sizeof(sRozklad) - at);
    if (::pwrite(fd, data, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) std::abort();
  };
  put(offset);
  put(offsetof(sRozklad, relacjacount));
  ::close(fd);
}

struct Window {
  ManualClock clock{fromCivil(2016, 3, 5, 8, 30)};
  testing::FakeMessageBoxes boxes;
  testing::FakeFileDialogs files;
  TimetableModel model{clock, boxes, files};
  std::unique_ptr<sRozklad> working = std::make_unique<sRozklad>();
  const std::unique_ptr<const sRozklad> empty = std::make_unique<sRozklad>();
};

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

  static Window w;
  *w.working = *w.empty;
  w.boxes.shown.clear();
  w.model.open(*w.working);
  w.files.paths = {scratchFile().string()};
  w.model.btnLoadClick();
  const bool refused = !w.boxes.shown.empty();
  if (refused && w.working->relacjacount != 0) __builtin_trap();  // a refused file changes nothing
  if (checkRozkladImage(*w.working)) __builtin_trap();
  if (refused) return 0;

  // What the window shows of it: every cell, each filter and each sort.
  const auto cells = [&] {
    for (const int position : w.model.listed())
      for (int column = 0; column < SgColumnCount; ++column)
        (void)cellText(w.working->slot(position), position, column);
  };
  cells();
  for (int bay = 0; bay <= PeronCount; ++bay) w.model.cbPeronChange(bay);
  w.model.cbPeronChange(0);
  for (int kind = -1; kind <= 5; ++kind) w.model.cbKursChange(kind);
  w.model.cbKursChange(-1);
  for (int column = 0; column < SgColumnCount; ++column) {
    if (!sortableColumn(column)) continue;
    w.model.rbClick(column);
    cells();
  }
  if (checkRozkladImage(*w.working)) __builtin_trap();
  return 0;
}
