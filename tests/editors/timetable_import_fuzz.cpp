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
#include "support/fuzz_files.h"

namespace {

using namespace pelorin;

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
  static const std::filesystem::path file = fuzz::scratchFile("import.zrk");
  if (!fuzz::writeSizedInput(file, sizeof(sRozklad), offsetof(sRozklad, relacjacount), {data, size}))
    return 0;

  static Window w;
  *w.working = *w.empty;
  w.boxes.shown.clear();
  w.model.open(*w.working);
  w.files.paths = {file.string()};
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
