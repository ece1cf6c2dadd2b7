// The calendar's month limits and the contents of its day cells.

#include "editors/calendar_model.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

const CalendarDay& dayOf(const std::vector<CalendarDay>& days, int d) {
  return days.at(static_cast<std::size_t>(d - 1));
}

TEST(CalendarModel, OpeningAndNavigationStayInRange) {
  struct Case {
    const char* name;
    CalendarView asked;  // after opening or one navigation step
    CalendarView shown;
    bool beep;
  };
  const Case cases[] = {
      {"open after 2020", CalendarAt(2026, 12), {2020, 12}, false},
      {"open before 2014", CalendarAt(2009, 5), {2014, 5}, false},
      {"open January before 2014", CalendarAt(2009, 1), {2014, 3}, true},
      {"open February 2014", CalendarAt(2014, 2), {2014, 3}, true},
      {"back from March 2014", PreviousMonth({2014, 3}), {2014, 3}, true},
      {"on from December 2020", NextMonth({2020, 12}), {2020, 12}, true},
      {"back from January 2016", PreviousMonth({2016, 1}), {2015, 12}, false},
      {"on from December 2015", NextMonth({2015, 12}), {2016, 1}, false},
  };
  for (const Case& c : cases) {
    const CalendarLimit l = LimitCalendar(c.asked);
    EXPECT_EQ(l.view, c.shown) << c.name;
    EXPECT_EQ(l.beep, c.beep) << c.name;
  }
}

TEST(CalendarModel, WeekRowsAndCells) {
  // May 2016 begins on a Sunday and has 31 days: its last two days use week row 6, beside the legend.
  const auto may = LayoutMonth(2016, 5);
  ASSERT_EQ(may.size(), 31u);
  EXPECT_EQ(dayOf(may, 1).column, 6);
  EXPECT_EQ(dayOf(may, 1).weekRow, 0);
  EXPECT_EQ(dayOf(may, 30).weekRow, 5);
  EXPECT_EQ(dayOf(may, 30).column, 0);
  EXPECT_EQ(dayOf(may, 31).column, 1);
  EXPECT_EQ(dayOf(may, 31).cell, (CalRect{117, 513, 111, 82}));
  EXPECT_EQ(dayOf(may, 31).bottom, 595);
  EXPECT_EQ(CalLegendBox, (CalRect{231, 513, 567, 82}));
  // An ordinary Saturday: its brush, its colour, the sun times and two names.
  const CalendarDay& sat = dayOf(may, 7);
  EXPECT_EQ(sat.brush, 0xEAEAEAu);
  EXPECT_EQ(sat.numberColour, 0x808080u);
  EXPECT_FALSE(sat.numberBold);
  EXPECT_EQ(sat.sunrise.find(':'), 1u);
  EXPECT_FALSE(sat.names.empty());
  const auto january = LayoutMonth(2015, 1);
  EXPECT_EQ(dayOf(january, 1).sunrise, "7:42");
  EXPECT_EQ(dayOf(january, 1).sunset, "15:52");
}

TEST(CalendarModel, HolidaysAndSchoolFreeDays) {
  struct Case {
    const char* name;
    int rok, mies, dzien;
    bool border, holiday;
    std::string schoolText;
  };
  const Case cases[] = {
      // A holiday in the summer holidays, a Friday: border, holiday colours and the text above.
      {"15 August 2014", 2014, 8, 15, true, true, "Wakacje"},
      // A break for all schools: the border, no text.
      {"spring break", 2016, 3, 24, true, false, ""},
      // A weekend inside a range: neither.
      {"summer Saturday", 2014, 8, 2, false, false, ""},
      // Two winter-break groups.
      {"groups B and C", 2015, 2, 2, true, false, "Ferie B C "},
      {"a school day", 2016, 5, 10, false, false, ""},
  };
  for (const Case& c : cases) {
    const auto month = LayoutMonth(c.rok, c.mies);
    const CalendarDay& d = dayOf(month, c.dzien);
    EXPECT_EQ(d.schoolFree, c.border) << c.name;
    EXPECT_EQ(d.holiday, c.holiday) << c.name;
    EXPECT_EQ(d.schoolText, c.schoolText) << c.name;
  }
  const auto august = LayoutMonth(2014, 8);
  const CalendarDay& assumption = dayOf(august, 15);
  EXPECT_EQ(assumption.holidayName, "Wniebowzięcie NMP");
  EXPECT_TRUE(assumption.names.empty());
  EXPECT_EQ(assumption.brush, 0xE8E8F8u);
  EXPECT_EQ(assumption.pen, 0x0000FFu);
  EXPECT_TRUE(assumption.numberBold);
  EXPECT_EQ(assumption.border, (CalRect{4 * 114, 3 * 85, 117, 88}));
}

TEST(CalendarModel, FirstTwoNames) {
  EXPECT_EQ(Cut2Words("Mieszka Mieczysława"), "Mieszka Mieczysława");
  EXPECT_EQ(Cut2Words("Jana Pawła Piotra"), "Jana Pawła");
  EXPECT_EQ(Cut2Words("Jana"), "Jana ");
}

}  // namespace
}  // namespace pelorin
