// Prints today's schedule of each bay 1..9 of a timetable file, as the boards see it at the
// clock's time (PELORIN_START_TIME sets the start): "*" marks a running run, ">" the next one.
//
//   show-schedules [TIMETABLE]     (default: the demo timetable of the build)

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "core/data_files.h"
#include "core/schedules.h"
#include "platform/clock.h"

namespace {

using namespace pelorin;

// Indexed by the run's `typ` byte; `typeName` prints "?" for any value past the last entry, so an
// unknown type never reads beyond the array.
constexpr std::array<const char*, RunTypeCount> kTypes{"Normalny", "Przyspieszony", "Pospieszny", "Ekspres",
                                                       "Kom. miejska"};
// Entry 0 is empty, so `dayOfWeek` values 1..7 pick Sunday through Saturday.
constexpr std::array<const char*, 8> kWeekdays{"",      "niedziela", "poniedziałek", "wtorek",
                                               "środa", "czwartek",  "piątek",       "sobota"};

const char* typeName(std::uint8_t typ) { return typ < kTypes.size() ? kTypes[typ] : "?"; }

// Polish plural of "kurs": 1 gives "kurs"; counts ending in 2..4 but not in 12..14 give "kursy"
// (2, 23, 104); every other count, including 0, 5, 12 and 113, gives "kursów".
const char* kursow(int n) {
  if (n == 1) return "kurs";
  return n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14) ? "kursy" : "kursów";
}

void printBay(const TodaySchedules& today, int bay, int now, RunWindow w) {
  const sHarmonogram& h = *today.slot(bay);
  // `next` is compared with the 1-based entry index below, so a bay without an upcoming run marks
  // no line with ">".
  const int next = today.NajblizszyKurs(bay, now, w);
  std::printf("Stanowisko %d: %d %s\n", bay, h.count(), kursow(h.count()));
  for (int i = 1; i <= h.count(); ++i) {
    const sRelacjaHarmonogram& e = h.entry(i);
    const int t = e.time;
    // A running run shows "*" even when it is also the next one, because the running test is
    // checked first.
    const bool running = IsRunning(e, now, w);
    std::string via = e.przez1.utf8();
    if (!e.przez2.empty()) via += (via.empty() ? "" : ", ") + e.przez2.utf8();
    // Minutes are wrapped to the clock face: a run at 1510 minutes prints as 01:10.
    std::printf("  %c %02d:%02d  %-14s %s%s%s\n", running ? '*' : (i == next ? '>' : ' '), t / 60 % 24,
                t % 60, typeName(e.typ), e.cel.utf8().c_str(), via.empty() ? "" : " przez ", via.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [TIMETABLE]\n", argv[0]);
    return 2;
  }
  const std::string file = argc == 2 ? argv[1] : PELORIN_DEFAULT_TIMETABLE;
  auto rozklad = std::make_unique<sRozklad>();
  if (const FileResult loaded = LoadRozklad(file, *rozklad); !loaded.ok()) {
    std::fprintf(stderr, "%s\n", loaded.message.c_str());
    return 1;
  }

  // Empty when PELORIN_START_TIME is set but is not a valid local time.
  const auto clock = SystemClock::fromEnvironment();
  if (!clock) {
    std::fprintf(stderr, "PELORIN_START_TIME: not a local time (YYYY-MM-DDThh:mm:ss)\n");
    return 2;
  }
  const CivilTime now = clock->civilNow();
  auto today = std::make_unique<TodaySchedules>();
  today->KreujDzisiejszeKursy(*rozklad, *clock);

  std::printf("%s: %d %s w rozkładzie\n", file.c_str(), rozklad->count(), kursow(rozklad->count()));
  std::printf("Dziś %04d-%02d-%02d (%s), godzina %02d:%02d; * odjeżdża teraz, > następny\n\n", now.year,
              now.month, now.day, kWeekdays[static_cast<std::size_t>(now.dayOfWeek)], now.hour, now.minute);
  // The schedules are still printed for every bay after this note.
  if (now.year < RokFirst || now.year >= RokFirst + RokCount)
    std::printf("Rozkład obejmuje lata %d..%d: dziś nie ma kursów.\n\n", RokFirst, RokFirst + RokCount - 1);
  const RunWindow window;
  for (int bay = 1; bay <= PeronCount; ++bay) printBay(*today, bay, now.minuteOfDay(), window);
  return 0;
}
