/*
 * Checks the calendar tables and the lookups on them. cSwieto holds the holidays, thirteen a year
 * for 2014..2020. cSzkola holds the school-free ranges. getInfoDay gives one row per day of a leap
 * year with sunrise and sunset times and name days. A TNameDay keeps the result of its last
 * lookup: SwietoFind holds the last holiday row found, and SzkolaFind holds the school-free ranges
 * found for a date. The tests preset these to stale values to see when a lookup overwrites them.
 */
#include "core/name_day.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "core/cp1250.h"

namespace pelorin {
namespace {

TEST(Swieta, HolidaysOfTheTableAndOutsideIt) {
  struct Case {
    int r, m, d;
    std::string_view name;  // empty: not a holiday
  };
  for (const Case c : {
           Case{2014, 1, 6, "Święto Trzech Króli"},
           Case{2021, 1, 6, ""},
           Case{2013, 12, 25, ""},
           Case{2016, 3, 27, "Wielkanoc"},
           Case{2016, 3, 28, "Śmigus-dyngus"},
           Case{2014, 6, 8, "Zesłanie Ducha Świętego Zielone Świątki"},
           Case{2014, 6, 19, "Boże Ciało"},
           Case{2015, 6, 4, "Boże Ciało"},
           Case{2016, 5, 26, "Boże Ciało"},
           Case{2017, 6, 15, "Boże Ciało"},
           Case{2020, 6, 11, "Boże Ciało"},
           Case{2019, 4, 22, "Śmigus-dyngus"},
           Case{2020, 12, 26, "Boże Narodzenie drugi dzień"},
           Case{2018, 5, 2, ""},
       }) {
    SCOPED_TRACE(testing::Message() << c.r << "-" << c.m << "-" << c.d);
    TNameDay cal;
    // A stale row number. IfSwieto must leave it alone on a miss, while GetSwieto must reset it to
    // 0.
    cal.SwietoFind = 55;
    // 2021 and 2013 lie outside the table, so even 6 January is a miss there.
    EXPECT_EQ(cal.IfSwieto(c.r, c.m, c.d), !c.name.empty());
    if (c.name.empty()) {
      EXPECT_EQ(cal.SwietoFind, 55);  // a miss leaves the last row alone
    }
    const tSwieto s = cal.GetSwieto(c.r, c.m, c.d);
    EXPECT_EQ(s.n, c.name);
    if (c.name.empty()) {
      EXPECT_EQ(cal.SwietoFind, 0);
      // On a miss GetSwieto returns a row with an empty name and a zero date.
      EXPECT_EQ(s.d + s.m + s.r, 0);
    } else {
      EXPECT_EQ(s.r, c.r);
      EXPECT_EQ(s.m, c.m);
      EXPECT_EQ(s.d, c.d);
    }
  }
}

TEST(Swieta, ThirteenPerYearInDateOrder) {
  const auto& t = cSwieto();
  for (int i = 0; i < SwietoCount; ++i) {
    const tSwieto& s = t[static_cast<std::size_t>(i)];
    // Rows come in blocks of thirteen from 2014, so index i belongs to year 2014 + i / 13. Within
    // a block month*100+day must rise strictly: for example 6 January is 106 and Easter 2016 is
    // 327.
    EXPECT_EQ(s.r, 2014 + i / 13) << i;
    if (i % 13 != 0) {
      const tSwieto& prev = t[static_cast<std::size_t>(i - 1)];
      EXPECT_LT(prev.m * 100 + prev.d, s.m * 100 + s.d) << i;
    }
  }
  TNameDay cal;
  EXPECT_TRUE(cal.IfSwieto(2020, 12, 26));
  // 26 December 2020 is the last row. 2020 is block 6, so the row is 6*13 + 13 = 91, counted from
  // 1.
  EXPECT_EQ(cal.SwietoFind, 91);
}

// Easter Sunday by the anonymous Gregorian algorithm, to check the stored dates against.
std::pair<int, int> easter(int y) {
  // For 2016: a=2, b=20, c=16, d=5, e=0, f=1, g=6, h=2, i=4, k=0, l=3, m=0. Then h+l-7m+114 = 119,
  // which gives month 119/31 = 3 and day 119%31+1 = 27, that is 27 March. That is the Easter date
  // used in the holiday cases.
  const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25;
  const int g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
  return {(h + l - 7 * m + 114) / 31, (h + l - 7 * m + 114) % 31 + 1};
}

TEST(Swieta, MovableFeastsFollowEaster) {
  for (int y = 2014; y <= 2020; ++y) {
    // Easter is the third row of each year's block, index 2.
    const tSwieto& wielkanoc = cSwieto()[static_cast<std::size_t>((y - 2014) * 13 + 2)];
    EXPECT_EQ(wielkanoc.n, "Wielkanoc");
    EXPECT_EQ(std::pair(wielkanoc.m, wielkanoc.d), easter(y)) << y;
  }
  // Corpus Christi of the school-free table is the holiday of the same name.
  for (const tSzkola& s : cSzkola()) {
    if (s.n != "Boże Ciało") continue;
    EXPECT_EQ(TNameDay{}.GetSwieto(s.sr, s.sm, s.sd).n, "Boże Ciało") << s.sr;
  }
}

TEST(Szkola, RangesFoundForADate) {
  struct Case {
    int r, m, d;
    std::vector<int> rows;  // 1-based rows found, in order
  };
  // One day can lie in several ranges at once, as on 1 January 2015 with rows 10, 11 and 12. Rows
  // are numbered from 1 and listed in table order. The last range known, row 54, ends on 1 January
  // 2018.
  const std::vector<Case> cases = {
      {2015, 1, 1, {10, 11, 12}}, {2016, 3, 28, {33}},     // Easter Monday inside the spring break
      {2017, 8, 31, {51}},                                 // last day of the summer
      {2017, 9, 1, {}},           {2015, 2, 2, {16, 17}},  // groups B and C; A ended the day before
      {2015, 2, 1, {15, 16}},     {2014, 12, 21, {10}},   {2018, 1, 1, {54}},
      {2018, 1, 2, {}},           {2019, 7, 15, {}},  // no range is known after 1 January 2018
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "-" << c.m << "-" << c.d);
    TNameDay cal;
    // IfSzkola must reset the count of ranges found, not add to an earlier one.
    cal.SzkolaFind.Count = 5;  // stale result of an earlier lookup
    EXPECT_EQ(cal.IfSzkola(c.r, c.m, c.d), !c.rows.empty());
    ASSERT_EQ(cal.SzkolaFind.Count, static_cast<int>(c.rows.size()));
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const tSzkola& want = cSzkola()[static_cast<std::size_t>(c.rows[i] - 1)];
      const tSzkola& got = cal.SzkolaFind.Szkola[i];
      // Dates are compared as year*10000+month*100+day, so one number shows a mismatch in any of
      // the three parts.
      EXPECT_EQ(got.sr * 10000 + got.sm * 100 + got.sd, want.sr * 10000 + want.sm * 100 + want.sd);
      EXPECT_EQ(got.w, want.w);
      EXPECT_EQ(got.n, want.n);
    }
  }
  TNameDay cal;
  ASSERT_TRUE(cal.IfSzkola(2017, 8, 31));
  EXPECT_EQ(cal.SzkolaFind.Szkola[0].kind(), SzkolaKind::Summer);
  ASSERT_TRUE(cal.IfSzkola(2015, 2, 2));
  EXPECT_EQ(cal.SzkolaFind.Szkola[1].n, "Ferie zimowe lubelskie łódzkie podkarpackie pomorskie śląskie");
}

TEST(DayInfo, OneRowPerDayOfALeapYearWithTheStationsSunTimes) {
  using namespace std::chrono;
  // Every day of a leap year has its row, keyed month*100+day, in calendar order.
  int rows = 0;
  for (sys_days d = 2016y / January / 1; d <= sys_days{2016y / December / 31}; d += days{1}) {
    const year_month_day ymd{d};
    const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    const tInfo info = getInfoDay(m, day);
    // Rows are keyed month*100+day, so 29 February is 229. Times are seconds since midnight, and
    // daytime is sunset minus sunrise: on 1 January, 57157 - 27743 = 29414.
    ASSERT_EQ(info.day, m * 100 + day);
    EXPECT_EQ(info.daytime, info.zachod - info.wschod);
    EXPECT_LT(info.brzask, info.wschod);
    EXPECT_LT(info.wschod, info.zachod);
    EXPECT_LT(info.zachod, info.zmierzch);
    ++rows;
  }
  // A leap year has 366 days, so DayInfoCount must be 366.
  EXPECT_EQ(rows, DayInfoCount);

  // The site's reference rows, within a minute: 1 January and 21 June.
  struct Ref {
    int m, d, wschod, zachod, daytime, brzask, zmierzch;
  };
  for (const Ref r : {Ref{1, 1, 27'743, 57'157, 29'414, 25'461, 59'439},
                      Ref{6, 21, 12'886, 71'827, 58'941, 10'212, 74'500}}) {
    SCOPED_TRACE(r.m * 100 + r.d);
    const tInfo info = getInfoDay(r.m, r.d);
    EXPECT_NEAR(info.wschod, r.wschod, 60);
    EXPECT_NEAR(info.zachod, r.zachod, 60);
    EXPECT_NEAR(info.daytime, r.daytime, 60);
    EXPECT_NEAR(info.brzask, r.brzask, 60);
    EXPECT_NEAR(info.zmierzch, r.zmierzch, 60);
    // 27743 seconds is 7 h 42 min 23 s, shown as "7:42".
    EXPECT_EQ(converttime(info.wschod), r.m == 1 ? "7:42" : "3:35");
  }
}

TEST(DayInfo, NameDaysAndImpossibleDays) {
  EXPECT_EQ(getInfoDay(1, 1).imiona, "Mieszka Mieczysława");
  EXPECT_EQ(getInfoDay(2, 29).imiona, "Oswalda Cyryla");
  EXPECT_EQ(getInfoDay(12, 31).imiona, "Melanii Sylwestra");
  EXPECT_EQ(getInfoDay(2, 29).day, 229);
  // Dates that do not exist, or have no row, give day 0 and no names.
  for (const auto& [m, d] : {std::pair{2, 30}, std::pair{13, 1}, std::pair{0, 0}, std::pair{4, 31}}) {
    const tInfo none = getInfoDay(m, d);
    EXPECT_EQ(none.day, 0) << m << "/" << d;
    EXPECT_TRUE(none.imiona.empty());
  }
  // Every day has two or three names, fits 32 characters and the files' code page.
  for (int m = 1; m <= 12; ++m)
    for (int d = 1; d <= 31; ++d) {
      const tInfo info = getInfoDay(m, d);
      if (info.day == 0) continue;
      const std::u32string chars = cp1250::decodeUtf8(info.imiona);
      EXPECT_LE(chars.size(), 32u) << info.imiona;
      const auto blanks = std::count(chars.begin(), chars.end(), U' ');
      // One or two blanks means two or three names.
      EXPECT_TRUE(blanks == 1 || blanks == 2) << info.imiona;
      // A character the code page cannot hold would come out as a question mark, so none may
      // appear.
      EXPECT_EQ(cp1250::fromUtf8(info.imiona).find('?'), std::string::npos) << info.imiona;
    }
}

TEST(Converttime, DropsTheSeconds) {
  // Seconds are dropped, not rounded: 59 gives "0:00" and 86399 gives "23:59". The free function
  // and the TNameDay member must agree.
  for (const auto& [seconds, text] : std::vector<std::pair<int, std::string>>{{27'743, "7:42"},
                                                                              {71'827, "19:57"},
                                                                              {0, "0:00"},
                                                                              {59, "0:00"},
                                                                              {3'600, "1:00"},
                                                                              {86'399, "23:59"}}) {
    EXPECT_EQ(converttime(seconds), text) << seconds;
    EXPECT_EQ(TNameDay::converttime(seconds), text);
  }
}

}  // namespace
}  // namespace pelorin
