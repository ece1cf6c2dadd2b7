/*
 * Works out, on first use, a calendar for each year of the per-day tables and applies the
 * timetable window's two filters to a run's tables for the shown year. FilterRuns first sets each
 * flag from the bay filter, then narrows the flags still set with the day-type test. Years outside
 * the tables are read as the nearest year throughout.
 */
#include "editors/timetable_filters.h"

#include <chrono>
#include <mutex>

#include "core/name_day.h"

namespace pelorin {
namespace {

using namespace std::chrono;

YearCalendar makeYear(int rok) {
  YearCalendar c;
  c.rok = rok;
  const sys_days first{year{rok} / January / 1};
  c.days = year{rok}.is_leap() ? 366 : 365;
  TNameDay calendar;
  for (int d = 1; d <= c.days; ++d) {
    const sys_days date = first + days{d - 1};
    const year_month_day ymd{date};
    const auto i = static_cast<std::size_t>(d - 1);
    // ISO encoding gives 1 for Monday through 7 for Sunday; entries past the year's last day keep
    // the 0 of the value-initialized array.
    c.dow[i] = static_cast<std::uint8_t>(weekday{date}.iso_encoding());
    const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
    // Holiday and school-free answers come from TNameDay by year, month and day.
    c.swieto[i] = calendar.IfSwieto(rok, m, dd);
    c.szkola[i] = calendar.IfSzkola(rok, m, dd);
  }
  return c;
}

int clampYear(int rok) {
  return rok < RokFirst ? RokFirst : rok >= RokFirst + RokCount ? RokFirst + RokCount - 1 : rok;
}

// A year outside the tables reads the row of the nearest year.
const std::array<std::uint8_t, DaysPerYear>& rokRow(const srelacja& r, int rok) {
  return r.rok[static_cast<std::size_t>(clampYear(rok) - RokFirst)];
}

// True when some running day of the year (one that exists) satisfies `test(day index)`.
template <typename Test>
bool anyRunningDay(const srelacja& r, const YearCalendar& c, Test test) {
  const auto& row = rokRow(r, c.rok);
  // Only days that exist are looked at, so day 366 of a common year never counts; a stored 0 means
  // the run does not go that day.
  for (std::size_t i = 0; i < static_cast<std::size_t>(c.days); ++i) {
    if (row[i] != 0 && test(i)) return true;
  }
  return false;
}

}  // namespace

const YearCalendar& yearCalendar(int rok) {
  static std::array<YearCalendar, RokCount> years;
  static std::once_flag once;
  // All years are built on the first call, and std::call_once makes concurrent first calls wait
  // for that one build; later calls only index.
  std::call_once(once, [] {
    for (int y = 0; y < RokCount; ++y) years[static_cast<std::size_t>(y)] = makeYear(RokFirst + y);
  });
  return years[static_cast<std::size_t>(clampYear(rok) - RokFirst)];
}

bool ExistPeron(const srelacja& r, int rok, int peron) {
  // Every entry of the year's row is compared with `peron` as it stands.
  for (const std::uint8_t bay : rokRow(r, rok)) {
    if (bay == peron) return true;
  }
  return false;
}

bool KursPasses(const srelacja& r, int rok, int kurs) {
  const YearCalendar& c = yearCalendar(rok);
  if (kurs == static_cast<int>(KursFilter::DzienPowszedni)) {
    // School-free weekdays count as weekdays here.
    return anyRunningDay(r, c, [&](std::size_t i) { return !c.swieto[i] && c.dow[i] <= 5; });
  }
  if (kurs >= static_cast<int>(KursFilter::Poniedzialek) && kurs <= static_cast<int>(KursFilter::Niedziela)) {
    // Example: Poniedzialek (2) gives 1, Monday; Niedziela (8) gives 7, Sunday.
    const int w = kurs - static_cast<int>(KursFilter::Poniedzialek) + 1;
    return anyRunningDay(r, c, [&](std::size_t i) { return c.dow[i] == w; });
  }
  if (kurs == static_cast<int>(KursFilter::Swieto)) {
    return anyRunningDay(r, c, [&](std::size_t i) { return c.swieto[i]; });
  }
  if (kurs == static_cast<int>(KursFilter::WolnyOdSzkoly)) {
    // A day counts when it is Saturday or Sunday, in a school-free range or a holiday.
    return anyRunningDay(r, c, [&](std::size_t i) { return c.dow[i] >= 6 || c.szkola[i] || c.swieto[i]; });
  }
  if (kurs == static_cast<int>(KursFilter::Recznie)) {
    // A manual "does not run" is stored as 0 and so does not count.
    for (const std::uint8_t v : r.rok_user[static_cast<std::size_t>(clampYear(rok) - RokFirst)]) {
      if (v != 0) return true;
    }
    return false;
  }
  return true;  // "Wszystkie", or no item chosen
}

void FilterRuns(const sRozklad& rozklad, int rok, int peron, int kurs, std::array<bool, RelacjaMax>& show) {
  const int n = rozklad.count();
  if (peron == 0) {
    // With "Każdy" every flag is set, including those past the last run; otherwise only positions
    // 1..n are written and the rest keep their value.
    show.fill(true);
  } else {
    for (int p = 1; p <= n; ++p)
      show[static_cast<std::size_t>(p - 1)] = ExistPeron(rozklad.slot(p), rok, peron);
  }
  // Item 0 or any value outside the items leaves the bay result as it is.
  if (kurs <= 0 || kurs >= KursFilterCount) return;
  for (int p = 1; p <= n; ++p) {
    bool& flag = show[static_cast<std::size_t>(p - 1)];
    // Only runs the bay filter kept are tested, so a run is listed when it passes both filters.
    if (flag) flag = KursPasses(rozklad.slot(p), rok, kurs);
  }
}

}  // namespace pelorin
