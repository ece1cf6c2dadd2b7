/*
 * Checks ApplyDayRule, which fills a run's rok table for one year: each day gets the given bay
 * number where the run's rule boxes allow that day, and 0 where they do not. A day with its
 * rok_user_bool flag set takes its rok_user value instead. ChangeBay moves that year's days to
 * another bay. runWith builds a run from box names, and cell finds the table entry for a calendar
 * date through dayCell.
 */
#include "core/day_rule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace pelorin {
namespace {

// A run with the rule boxes named in `boxes` ticked: Pn Wt Sr Cz Pt So Nd (weekdays), Sw
// (holidays), Sz (school-free weekdays), A B C D (winter-break groups). "Pn-Pt" ticks Mon..Fri.
std::unique_ptr<srelacja> runWith(std::string_view boxes) {
  auto r = std::make_unique<srelacja>();
  auto has = [&](std::string_view box) {
    // The words are split at single spaces and each is compared whole, so in "Pn-Pt Sz C" the
    // search for "C" matches only the last word and "Pn" matches nothing. Mon..Fri then come from
    // the "Pn-Pt" word alone.
    for (std::size_t pos = 0; pos < boxes.size();) {
      const std::size_t end = std::min(boxes.find(' ', pos), boxes.size());
      if (boxes.substr(pos, end - pos) == box) return true;
      pos = end + 1;
    }
    return false;
  };
  const bool workdays = has("Pn-Pt");
  r->cbPon = workdays || has("Pn");
  r->cbWt = workdays || has("Wt");
  r->cbSr = workdays || has("Sr");
  r->cbCz = workdays || has("Cz");
  r->cbPt = workdays || has("Pt");
  r->cbSob = has("So");
  r->cbNd = has("Nd");
  r->cbSwieto = has("Sw");
  r->cbSzkola = has("Sz");
  r->cbFerieA = has("A");
  r->cbFerieB = has("B");
  r->cbFerieC = has("C");
  r->cbFerieD = has("D");
  return r;
}

template <typename Table>
auto& cell(Table& t, int y, int m, int d) {
  // value() throws for a date the tables do not hold, so every date used here must lie in
  // 2014..2020.
  const DayCell c = dayCell(y, m, d).value();
  // Returns a reference, so one helper can both read and write rok, rok_user and rok_user_bool.
  return t[c.year][c.day];
}

TEST(DayRule, RulesDecideEachDay) {
  struct Case {
    const char* boxes;
    int y, m, d;
    bool runs;
    const char* why;
  };
  // The cases fix the rules. On a holiday only the Sw box decides, whatever the weekday boxes say.
  // On a school-free day a run needs Sz, and on a break of some groups only, the ticked group's
  // box as well. After 2017 no school-free range is known, so a weekday rule alone decides. Each
  // case uses bay 4, so a day that runs reads 4.
  for (const Case c : {
           Case{"Pn-Pt", 2016, 3, 22, true, "an ordinary Tuesday"},
           Case{"Pn-Pt", 2016, 3, 24, false, "spring break"},
           Case{"Pn-Pt", 2016, 3, 28, false, "Easter Monday"},
           Case{"Pn-Pt", 2016, 3, 26, false, "Saturday"},
           Case{"Pn-Pt Sz", 2015, 1, 19, false, "only group A's break, no group box"},
           Case{"Pn-Pt Sz", 2015, 8, 3, true, "summer holidays"},
           Case{"Pn-Pt Sz", 2014, 4, 22, true, "spring break, for all schools"},
           Case{"Pn-Pt Sz C", 2015, 2, 2, true, "breaks of B and C; C ticked"},
           Case{"Pn-Pt Sz A", 2015, 2, 2, false, "group A's break ended the day before"},
           Case{"Pn-Pt A", 2015, 1, 19, false, "group box without the school-free box"},
           Case{"Pn-Pt Sw", 2016, 3, 27, true, "Easter Sunday, holiday box only"},
           Case{"Pn-Pt Sw", 2016, 3, 20, false, "an ordinary Sunday"},
           Case{"Sr", 2014, 1, 1, false, "holiday on a Wednesday without the holiday box"},
           Case{"Sr", 2015, 11, 11, false, "holiday on a Wednesday"},
           Case{"Sw", 2015, 1, 1, true, "holiday and school-free: the holiday box alone decides"},
           Case{"Pn-Pt So Nd Sz A B C D", 2015, 1, 1, false, "every box but the holiday one"},
           Case{"Pn-Pt", 2018, 7, 16, true, "no school-free range is known after 2017"},
           Case{"Pn-Pt Sz", 2019, 2, 4, true, "ditto, winter"},
           Case{"Pn", 2016, 2, 29, true, "a Monday, after group D's break"},
           Case{"Pn", 2016, 3, 1, false, "a Tuesday"},
           Case{"Pt", 2016, 1, 8, true, "a Friday"},
           Case{"So Nd", 2020, 12, 27, true, "a Sunday"},
           Case{"So Nd", 2020, 12, 26, false, "a Saturday that is a holiday"},
       }) {
    SCOPED_TRACE(testing::Message() << c.boxes << " " << c.y << "-" << c.m << "-" << c.d << ": " << c.why);
    auto r = runWith(c.boxes);
    ASSERT_TRUE(ApplyDayRule(*r, c.y, 4));
    EXPECT_EQ(cell(r->rok, c.y, c.m, c.d), c.runs ? 4 : 0);
  }
}

TEST(DayRule, ManualDaysWin) {
  auto r = runWith("Pn-Pt");
  // A manual 0 with its flag set stops a day the rules would allow; a manual 7 with its flag set
  // opens a Saturday the rules refuse.
  cell(r->rok_user, 2016, 3, 22) = 0;  // a Tuesday the rules allow
  cell(r->rok_user_bool, 2016, 3, 22) = true;
  cell(r->rok_user, 2016, 3, 26) = 7;  // a Saturday the rules refuse
  cell(r->rok_user_bool, 2016, 3, 26) = true;
  cell(r->rok_user, 2016, 3, 23) = 8;  // a manual value without its flag counts for nothing
  ASSERT_TRUE(ApplyDayRule(*r, 2016, 2));
  EXPECT_EQ(cell(r->rok, 2016, 3, 22), 0);
  EXPECT_EQ(cell(r->rok, 2016, 3, 26), 7);
  // 23 March has a manual value but no flag, so it gets the rule result, bay 2.
  EXPECT_EQ(cell(r->rok, 2016, 3, 23), 2);
}

TEST(DayRule, TouchesOnlyTheDaysOfItsYear) {
  auto r = runWith("Pn-Pt So Nd");
  // Fill every year with 99 so that any cell the call does not write stays visible.
  for (auto& year : r->rok) year.fill(99);
  ASSERT_TRUE(ApplyDayRule(*r, 2017, 1));
  EXPECT_EQ(r->rok[3][364], 1);   // 31 December 2017, a Sunday
  // Year index 3 is 2017; index 364 is its last day, and 365 has no day in a 365-day year.
  EXPECT_EQ(r->rok[3][365], 99);  // day 366 of a 365-day year is never filled
  EXPECT_EQ(r->rok[2][0], 99);
  EXPECT_EQ(r->rok[4][0], 99);

  ASSERT_TRUE(ApplyDayRule(*r, 2016, 1));
  // 2016 is a leap year, so its index 365 is written this time.
  EXPECT_EQ(r->rok[2][365], 1);  // 31 December 2016 is day 366
}

TEST(DayRule, RefusesYearsAndBaysOutsideTheTables) {
  auto r = runWith("Pn-Pt So Nd");
  for (const auto& [year, bay] :
       {std::pair{2013, 1}, std::pair{2021, 1}, std::pair{2016, 0}, std::pair{2016, 10}}) {
    EXPECT_FALSE(ApplyDayRule(*r, year, bay)) << year << " " << bay;
    EXPECT_FALSE(ChangeBay(*r, year, bay)) << year << " " << bay;
  }
  // A refused call writes nothing: the table is still all zero.
  for (const auto& year : r->rok)
    for (const auto c : year) ASSERT_EQ(c, 0);
}

TEST(DayRule, ChangingTheBayMovesTheShownYearOnly) {
  auto r = runWith("Pn-Pt");
  cell(r->rok_user, 2016, 3, 22) = 0;
  cell(r->rok_user_bool, 2016, 3, 22) = true;
  cell(r->rok_user, 2016, 3, 26) = 3;
  cell(r->rok_user_bool, 2016, 3, 26) = true;
  ASSERT_TRUE(ApplyDayRule(*r, 2015, 3));
  ASSERT_TRUE(ApplyDayRule(*r, 2016, 3));

  // ChangeBay rewrites that year's rok, and any non-zero manual value in it, to the new bay; a
  // manual 0 stays 0, so the day stays stopped.
  ASSERT_TRUE(ChangeBay(*r, 2016, 5));
  EXPECT_EQ(cell(r->rok_user, 2016, 3, 26), 5);
  EXPECT_EQ(cell(r->rok_user, 2016, 3, 22), 0);
  EXPECT_EQ(cell(r->rok, 2016, 3, 21), 5);
  ASSERT_TRUE(ApplyDayRule(*r, 2016, 5));
  EXPECT_EQ(cell(r->rok, 2016, 3, 21), 5);
  // After the change the manual value is 5, so the Saturday opened by hand now shows bay 5.
  EXPECT_EQ(cell(r->rok, 2016, 3, 26), 5);
  EXPECT_EQ(cell(r->rok, 2016, 3, 22), 0);
  EXPECT_EQ(cell(r->rok, 2016, 3, 27), 0);
  // 23 March 2015 is a Monday, filled with bay 3 before the change; ChangeBay for 2016 leaves it
  // alone.
  EXPECT_EQ(cell(r->rok, 2015, 3, 23), 3);  // other years keep the old bay
}

}  // namespace
}  // namespace pelorin
