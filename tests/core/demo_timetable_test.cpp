/*
 * Loads the demo timetable shipped with the program and checks that it exercises the display.
 * Every run type must occur, and some run must have both via texts longer than 30 bytes. Then, for
 * each day of 2014..2020, TodaySchedules is rebuilt from the timetable and must give every bay
 * some runs and, every quarter hour from 05:00 to 23:00, at least one running run on some bay.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>

#include "core/data_files.h"
#include "core/schedules.h"

namespace pelorin {
namespace {

TEST(DemoTimetable, EveryDayEveryBayAndEveryHourIsBusy) {
  auto tt = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(PELORIN_DEMO_TIMETABLE, *tt).ok());

  std::array<bool, RunTypeCount> types{};
  bool longVia = false;
  // Runs are numbered from 1 to count().
  for (int j = 1; j <= tt->count(); ++j) {
    const srelacja& r = tt->slot(j);
    ASSERT_LT(r.typ, RunTypeCount);
    types[r.typ] = true;
    longVia = longVia || (r.przez1.len > 30 && r.przez2.len > 30);
    EXPECT_LE(r.przez1.len, 39) << "cut in the schedule";
    EXPECT_LE(r.przez2.len, 39) << "cut in the schedule";
  }
  // The expected array lists five true values, so each of the types 0 to 4 must occur at least
  // once.
  EXPECT_EQ(types, (std::array<bool, RunTypeCount>{true, true, true, true, true}));
  EXPECT_TRUE(longVia);

  // Every day of 2014..2020: each bay has runs, and from 05:00 to 23:00 some board shows a
  // running run every quarter of an hour.
  using namespace std::chrono;
  auto today = std::make_unique<TodaySchedules>();
  for (sys_days d = 2014y / January / 1; d <= sys_days{2020y / December / 31}; d += days{1}) {
    const year_month_day ymd{d};
    const int y = static_cast<int>(ymd.year());
    const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    today->rebuild(*tt, y, m, day);
    for (int bay = 1; bay <= PeronCount; ++bay)
      ASSERT_GT(today->slot(bay)->Count, 0) << y << "-" << m << "-" << day << " bay " << bay;
    // Time is counted in minutes since midnight: 300 is 05:00 and 1380 is 23:00, checked in steps
    // of 15 minutes.
    for (int now = 5 * 60; now <= 23 * 60; now += 15) {
      int running = 0;
      // A bay counts as busy when TrwajacyKurs gives a non-zero run there at that minute.
      for (int bay = 1; bay <= PeronCount; ++bay) running += today->TrwajacyKurs(bay, now, {}) != 0 ? 1 : 0;
      ASSERT_GT(running, 0) << y << "-" << m << "-" << day << " at " << now;
    }
  }
}

}  // namespace
}  // namespace pelorin
