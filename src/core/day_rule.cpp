#include "core/day_rule.h"

#include <array>
#include <chrono>

#include "core/name_day.h"

namespace pelorin {
namespace {

bool validYear(int rok) { return rok >= RokFirst && rok < RokFirst + RokCount; }

// The weekday box of day `dt` (1 Monday .. 7 Sunday).
bool weekdayTicked(const srelacja& r, int dt) {
  const std::array<Bool8, 7> boxes{r.cbPon, r.cbWt, r.cbSr, r.cbCz, r.cbPt, r.cbSob, r.cbNd};
  return dt >= 1 && dt <= 7 && boxes[static_cast<std::size_t>(dt - 1)];
}

// The group box of a winter break; false for any other kind of range.
bool ferieTicked(const srelacja& r, SzkolaKind k) {
  const std::array<Bool8, 4> boxes{r.cbFerieA, r.cbFerieB, r.cbFerieC, r.cbFerieD};
  const int group = static_cast<int>(k) - static_cast<int>(SzkolaKind::FerieA);
  return group >= 0 && group < 4 && boxes[static_cast<std::size_t>(group)];
}

// A school-free weekday: with the school-free box the run goes on free days for all schools and
// in the summer; during a winter break only when one of the breaks of that day has its group box.
bool runsOnSchoolFreeDay(const srelacja& r, const tSzkolaFind& found) {
  if (!r.cbSzkola) return false;
  const SzkolaKind first = found.Szkola[0].kind();
  if (first == SzkolaKind::All || first == SzkolaKind::Summer) return true;
  for (int i = 0; i < found.Count; ++i)
    if (ferieTicked(r, found.Szkola[static_cast<std::size_t>(i)].kind())) return true;
  return false;
}

}  // namespace

int firstWeekday(int rok) {
  using namespace std::chrono;
  return static_cast<int>(weekday{sys_days{year{rok} / January / 1}}.iso_encoding());
}

int daysInMonth(int rok, int mies) {
  using namespace std::chrono;
  return static_cast<int>(
      static_cast<unsigned>((year{rok} / month{static_cast<unsigned>(mies)} / last).day()));
}

bool RunsByRules(const srelacja& r, int rok, int mies, int dzien, int dt) {
  const bool holiday = FindSwieto(rok, mies, dzien).has_value();
  bool runs = false;
  if (weekdayTicked(r, dt)) {
    runs = true;
    if (dt <= 5) {
      const tSzkolaFind found = FindSzkola(rok, mies, dzien);
      if (found.Count > 0) runs = runsOnSchoolFreeDay(r, found);
    }
    if (holiday) runs = r.cbSwieto;
  }
  if (holiday && r.cbSwieto) runs = true;
  return runs;
}

bool ApplyDayRule(srelacja& r, int rok, int peron) {
  if (!validYear(rok) || peron < 1 || peron > PeronCount) return false;
  const auto y = static_cast<std::size_t>(rok - RokFirst);
  auto& cells = r.rok[y];
  const auto& manual = r.rok_user[y];
  const auto& overridden = r.rok_user_bool[y];

  int dt = firstWeekday(rok);
  std::size_t d = 0;
  for (int mies = 1; mies <= 12; ++mies) {
    const int last = daysInMonth(rok, mies);
    for (int dzien = 1; dzien <= last; ++dzien, ++d) {
      cells[d] = overridden[d] ? manual[d]
                               : static_cast<std::uint8_t>(RunsByRules(r, rok, mies, dzien, dt) ? peron : 0);
      dt = dt == 7 ? 1 : dt + 1;
    }
  }
  return true;
}

bool ChangeBay(srelacja& r, int rok, int peron) {
  if (!validYear(rok) || peron < 1 || peron > PeronCount) return false;
  const auto y = static_cast<std::size_t>(rok - RokFirst);
  for (auto* table : {&r.rok[y], &r.rok_user[y]})
    for (std::uint8_t& cell : *table)
      if (cell != 0) cell = static_cast<std::uint8_t>(peron);
  return true;
}

}  // namespace pelorin
