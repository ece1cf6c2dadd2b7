#pragma once
// The timetable window's two filters, both judged on the shown year: the bay filter (a run that
// has the bay on some day of the year) and the day-type filter (a run that goes on some day of
// the chosen kind). They read a run's per-day tables and the calendar; they never change a run.

#include <array>
#include <bitset>

#include "core/records.h"

namespace pelorin {

// Items of the day-type combo `cbKurs`; any other value (no item chosen) lists every run.
enum class KursFilter : int {
  Wszystkie = 0,
  DzienPowszedni = 1,
  Poniedzialek = 2,  // .. Niedziela = 8: the weekday items, Monday first
  Niedziela = 8,
  Swieto = 9,
  WolnyOdSzkoly = 10,
  Recznie = 11,
};
inline constexpr int KursFilterCount = 12;

// What the filters need to know of each day of one year, worked out once per year.
struct YearCalendar {
  int rok = RokFirst;
  int days = 365;                               // 365 or 366
  std::array<std::uint8_t, DaysPerYear> dow{};  // 1 Monday .. 7 Sunday; 0 past the year's end
  std::bitset<DaysPerYear> swieto;              // public holiday
  std::bitset<DaysPerYear> szkola;              // in some school-free range, of any group
};

// The calendar of a year of 2014..2020 (other years are taken as the nearest of them).
[[nodiscard]] const YearCalendar& yearCalendar(int rok);

// `ExistPeron`: the run has bay `peron` (1..9) on some day 1..366 of the year.
[[nodiscard]] bool ExistPeron(const srelacja& r, int rok, int peron);

// The day-type test of item `kurs` for one run on the shown year. Two results mended against the
// first version of the window: "Święto" lists a run that goes on any holiday of the year (not only
// when its first running day is one), and the weekday items also look at day 366 of a leap year.
[[nodiscard]] bool KursPasses(const srelacja& r, int rok, int kurs);

// The filter pass (`PeronShow`, then `KursShow`): sets one flag per position 1..count; flags
// past the last run are true with "Każdy", else left false. `peron` 0 is "Każdy".
void FilterRuns(const sRozklad& rozklad, int rok, int peron, int kurs, std::array<bool, RelacjaMax>& show);

}  // namespace pelorin
