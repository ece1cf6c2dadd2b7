#pragma once
// The day rule of a run: from its weekday boxes, its school-free rule with the four winter-break
// group boxes and its holiday rule, the bay it departs from on each day of a year (the `rok`
// table), with the days overridden by hand taking precedence. Only editing runs it; stored runs
// are never recomputed behind the operator's back.

#include "core/records.h"

namespace pelorin {

// The calendar walk shared by the day rule and the day grid: the day of the week of 1 January
// (1 Monday .. 7 Sunday) and the number of days of a month.
[[nodiscard]] int firstWeekday(int rok);
[[nodiscard]] int daysInMonth(int rok, int mies);

// Whether the run's rules let it depart on that date (manual overrides not applied).
// `dt` is the day of the week, 1 Monday .. 7 Sunday.
[[nodiscard]] bool RunsByRules(const srelacja& r, int rok, int mies, int dzien, int dt);

// Recomputes the `rok` cells of year `rok` (days 1..length of the year) for the run departing
// from bay `peron` (1..PeronCount); cell 366 of a 365-day year and the other years are left
// alone. Returns false, changing nothing, for a year outside 2014..2020 or a bay outside 1..9.
bool ApplyDayRule(srelacja& r, int rok, int peron);

// The operator moved the run to another bay: every non-zero `rok` and `rok_user` cell of year
// `rok` (days 1..366) becomes `peron`; "does not run" stays 0. Other years keep their bays.
// Recompute with ApplyDayRule afterwards. Returns false, changing nothing, when out of range.
bool ChangeBay(srelacja& r, int rok, int peron);

}  // namespace pelorin
