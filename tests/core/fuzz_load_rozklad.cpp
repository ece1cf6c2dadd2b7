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
#include "support/fuzz_files.h"

namespace {

using namespace pelorin;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Short inputs reach the count and the first run at offset 8 as well.
  static const std::filesystem::path file = fuzz::scratchFile("Rozklad.ZBR");
  if (!fuzz::writeSizedInput(file, sizeof(sRozklad), 8, {data, size})) return 0;

  static const auto rozklad = std::make_unique<sRozklad>();
  if (!LoadRozklad(file, *rozklad).ok()) return 0;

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
