// The timetable window's filters: which runs each bay item and day-type item lists in a year.

#include "editors/timetable_filters.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace pelorin {
namespace {

struct Day {
  int year, month, day, value;
};

// A run going only on the listed days, from the bay given (value 0 in rok_user: a manual entry).
srelacja runOn(std::initializer_list<Day> days, bool manual = false) {
  srelacja r{};
  for (const Day& d : days) {
    const auto cell = dayCell(d.year, d.month, d.day);
    EXPECT_TRUE(cell.has_value());
    (manual ? r.rok_user : r.rok)[cell->year][cell->day] = static_cast<std::uint8_t>(d.value);
  }
  return r;
}

enum Item : int {
  Wszystkie = 0,
  Powszedni = 1,
  Pn = 2,
  Wt = 3,
  Czw = 5,
  Sob = 7,
  Nd = 8,
  Swieto = 9,
  Wolny = 10,
  Recznie = 11,
};

struct FilterCase {
  const char* what;
  srelacja run;
  int year;
  std::vector<int> listedUnder;  // the day-type items that list it; the others do not
};

class DayTypeFilter : public ::testing::TestWithParam<int> {};

std::vector<FilterCase> cases() {
  return {
      {"never computed for the year", runOn({{2015, 3, 2, 1}}), 2016, {Wszystkie}},
      {"manual entries only", runOn({{2016, 3, 2, 4}}, true), 2016, {Wszystkie, Recznie}},
      {"every day of a year whose 1 January is a holiday",
       [] {
         srelacja r{};
         r.rok[2].fill(1);
         return r;
       }(),
       2016,
       {Wszystkie, Powszedni, Pn, Wt, 4, Czw, 6, Sob, Nd, Swieto, Wolny}},
      // Mended: the weekday items look at day 366 of a leap year too.
      {"only 31 December 2016, a Saturday", runOn({{2016, 12, 31, 2}}), 2016, {Wszystkie, Sob, Wolny}},
      {"only 31 December 2020, a Thursday", runOn({{2020, 12, 31, 2}}), 2020, {Wszystkie, Powszedni, Czw}},
      // Mended: any holiday of the year lists the run, not only its first running day.
      {"2 January (Friday) and 6 January 2015 (holiday)",
       runOn({{2015, 1, 2, 1}, {2015, 1, 6, 1}}),
       2015,
       {Wszystkie, Powszedni, Wt, 6, Swieto, Wolny}},
      {"a winter-break Monday of group A",
       runOn({{2015, 1, 19, 3}}),
       2015,
       {Wszystkie, Powszedni, Pn, Wolny}},
      {"a holiday on a Sunday", runOn({{2017, 1, 1, 3}}), 2017, {Wszystkie, Nd, Swieto, Wolny}},
      {"a school day", runOn({{2017, 3, 14, 3}}), 2017, {Wszystkie, Powszedni, Wt}},
  };
}

TEST_P(DayTypeFilter, ListsExactlyTheRunsOfItsKind) {
  const int item = GetParam();
  for (const FilterCase& c : cases()) {
    const bool listed = std::find(c.listedUnder.begin(), c.listedUnder.end(), item) != c.listedUnder.end();
    EXPECT_EQ(KursPasses(c.run, c.year, item), listed) << c.what << ", item " << item;
  }
}

INSTANTIATE_TEST_SUITE_P(Items, DayTypeFilter, ::testing::Range(0, KursFilterCount));

TEST(TimetableFilters, NoItemChosenListsEveryRun) {
  const srelacja never{};
  EXPECT_TRUE(KursPasses(never, 2016, -1));
}

TEST(TimetableFilters, BayAndDayTypeCombineOverTheWholeYear) {
  auto rozklad = std::make_unique<sRozklad>();
  // Default bay 1, but bay 3 on one Monday; bay 2 on a Monday and bay 5 on a Saturday.
  rozklad->slot(1) = runOn({{2016, 1, 4, 1}, {2016, 1, 11, 3}});
  rozklad->slot(2) = runOn({{2016, 1, 4, 2}, {2016, 1, 9, 5}});
  rozklad->slot(3) = runOn({{2016, 1, 4, 2}});
  rozklad->relacjacount = 3;
  std::array<bool, RelacjaMax> show{};
  const auto listed = [&](int peron, int kurs) {
    FilterRuns(*rozklad, 2016, peron, kurs, show);
    std::vector<int> out;
    for (int p = 1; p <= 3; ++p) {
      if (show[static_cast<std::size_t>(p - 1)]) out.push_back(p);
    }
    return out;
  };
  EXPECT_EQ(listed(0, -1), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(listed(3, -1), (std::vector<int>{1}));
  EXPECT_EQ(listed(2, Sob), (std::vector<int>{2}));  // bay 2 and some Saturday, not the same day
  EXPECT_EQ(listed(2, Pn), (std::vector<int>{2, 3}));
  EXPECT_EQ(listed(9, -1), (std::vector<int>{}));
}

TEST(TimetableFilters, YearCalendarKnowsWeekdaysHolidaysAndSchoolFreeDays) {
  const YearCalendar& y2016 = yearCalendar(2016);
  EXPECT_EQ(y2016.days, 366);
  EXPECT_EQ(y2016.dow[0], 5);     // 1 January 2016 was a Friday
  EXPECT_EQ(y2016.dow[365], 6);   // 31 December 2016 a Saturday
  EXPECT_TRUE(y2016.swieto[87]);  // Easter Monday, 28 March
  EXPECT_TRUE(y2016.szkola[87]);  // inside the spring break
  const YearCalendar& y2017 = yearCalendar(2017);
  EXPECT_EQ(y2017.days, 365);
  EXPECT_EQ(y2017.dow[365], 0);
  EXPECT_EQ(&yearCalendar(2030), &yearCalendar(2020));
}

}  // namespace
}  // namespace pelorin
