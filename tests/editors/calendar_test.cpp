// The calendar window: opening, navigation limits with their beeps, and the picture.

#include "editors/calendar.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "editors/qt_colour.h"
#include "qt_window_fixture.h"

namespace pelorin {
namespace {

using testing::app;
using testing::whenShown;

class CalendarTest : public ::testing::Test {
 protected:
  QString combo(const char* name) {
    return form_.findChild<QComboBox*>(QString::fromLatin1(name))->currentText();
  }
  void click(const char* name) { form_.findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
  QColor pixel(int x, int y) { return form_.picture().pixelColor(x, y); }

  QApplication& app_ = app();  // before any window
  int beeps_ = 0;
  TFormKalendarz form_{nullptr, [this] { ++beeps_; }};
};

TEST_F(CalendarTest, OpensWithinTheYearsItKnows) {
  struct Case {
    int year, month;
    CalendarView shown;
    int beeps;
  };
  const Case cases[] = {{2026, 6, {2020, 6}, 0}, {2009, 7, {2014, 7}, 0}, {2009, 1, {2014, 3}, 1}};
  for (const Case& c : cases) {
    beeps_ = 0;
    whenShown(form_, [] {});
    form_.ShowModals(c.year, c.month);
    EXPECT_EQ(form_.view(), c.shown) << c.year;
    EXPECT_EQ(beeps_, c.beeps) << c.year;
    EXPECT_EQ(combo("cRok"), QString::number(c.shown.Rok));
  }
}

// The month's picture is heard as the month it shows.
TEST_F(CalendarTest, ThePictureIsHeardAsItsMonth) {
  auto* picture = form_.findChild<QLabel*>(QStringLiteral("Img"));
  ASSERT_NE(picture, nullptr);
  whenShown(form_, [&] {
    EXPECT_EQ(picture->accessibleName(), QStringLiteral("Kalendarz: Luty 2016"));
    click("bRight");
    EXPECT_EQ(picture->accessibleName(), QStringLiteral("Kalendarz: Marzec 2016"));
    form_.close();
  });
  form_.ShowModals(2016, 2);
}

TEST_F(CalendarTest, ArrowsStopAtTheEndsWithABeep) {
  struct Case {
    CalendarView from;
    const char* button;
    CalendarView to;
    int beeps;
    QString rok, miesiac;
  };
  const Case cases[] = {
      {{2014, 3}, "bLeft", {2014, 3}, 1, "2014", "Marzec"},
      {{2020, 12}, "bRight", {2020, 12}, 1, "2020", "Grudzień"},
      {{2016, 1}, "bLeft", {2015, 12}, 0, "2015", "Grudzień"},
      {{2015, 12}, "bRight", {2016, 1}, 0, "2016", "Styczeń"},
  };
  for (const Case& c : cases) {
    beeps_ = 0;
    form_.setView(c.from);
    form_.RefreshKalendarz();
    click(c.button);
    EXPECT_EQ(form_.view(), c.to);
    EXPECT_EQ(beeps_, c.beeps);
    EXPECT_EQ(combo("cRok"), c.rok);
    EXPECT_EQ(combo("cMiesiac"), c.miesiac);
  }
}

TEST_F(CalendarTest, PictureColours) {
  form_.setView({2014, 8});
  form_.RefreshKalendarz();
  ASSERT_EQ(form_.picture().size(), QSize(800, 600));
  // A point of a cell clear of its texts: left of the sun times, below the day number.
  auto inside = [](const CalendarDay& d) { return QPoint(d.cell.left + 5, d.cell.top + 50); };
  const auto days = LayoutMonth(2014, 8);
  const CalendarDay& assumption = days[14];  // Friday 15 August: a holiday in the summer holidays
  const CalendarDay& saturday = days[1];
  const CalendarDay& sunday = days[2];  // in the holidays, yet no border on a weekend
  struct Case {
    const char* what;
    QPoint at;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {"background", {1, 1}, CalBackground},
      {"day-name cell", {DayNameCell(0).left + 4, 40}, 0xD8D8D8},
      {"Sunday's name cell", {DayNameCell(6).left + 4, 40}, 0xE0E0F0},
      {"legend", {CalLegendBox.left + 5, CalLegendBox.top + 40}, 0xE0E0E0},
      {"holiday cell", inside(assumption), 0xE8E8F8},
      {"school-free border", {assumption.border.left + 1, assumption.border.top + 40}, CalSchoolFree},
      {"Saturday cell", inside(saturday), 0xEAEAEA},
      {"Sunday without border", {sunday.border.left + 1, sunday.border.top + 40}, CalBackground},
      {"Sunday cell", inside(sunday), 0xF0F0FF},
  };
  for (const Case& c : cases) EXPECT_EQ(pixel(c.at.x(), c.at.y()), bgr(c.colour)) << c.what;
  // The day number of the holiday is drawn in its colour somewhere in its top right corner.
  bool holidayInk = false;
  for (int y = assumption.cell.top + 10; y < assumption.cell.top + 45; ++y)
    for (int x = assumption.cell.left + 60; x < assumption.cell.left + assumption.cell.width - 5; ++x)
      holidayInk = holidayInk || pixel(x, y) == bgr(CalHolidayText);
  EXPECT_TRUE(holidayInk);
}

// The texts at the foot of each cell stay inside the cell in the faces they are drawn in: holiday
// names wrapped into at most three lines, name days and school-free texts on one line.
TEST(CalendarTexts, FitTheirCellsInEveryMonthOfTheYearsKnown) {
  testing::app();
  const QFontMetrics narrow(pointFont(FontFace::ArialNarrow, 8));
  const QFontMetrics bold(pointFont(FontFace::Arial, 8, FontWeight::Bold));
  const int wrap = CalCellW - 20;       // the holiday name's wrapping width
  const int inside = CalCellW - 3 - 2;  // the cell within its border
  for (int year = 2014; year <= 2020; ++year)
    for (int month = 1; month <= 12; ++month)
      for (const CalendarDay& d : LayoutMonth(year, month)) {
        SCOPED_TRACE(::testing::Message() << year << "-" << month << "-" << d.day);
        if (d.holiday) {
          const QRect wrapped = narrow.boundingRect(QRect(0, 0, wrap, 1000),
                                                    Qt::AlignHCenter | Qt::TextWordWrap, qs(d.holidayName));
          const int line =
              narrow.boundingRect(QRect(0, 0, wrap, 1000), Qt::AlignLeft, QStringLiteral("Óg")).height();
          EXPECT_LE(wrapped.height(), 3 * line) << d.holidayName;
          EXPECT_LE(wrapped.width(), inside) << d.holidayName;
        } else {
          EXPECT_LE(narrow.horizontalAdvance(qs(d.names)), inside) << d.names;
        }
        EXPECT_LE(bold.horizontalAdvance(qs(d.schoolText)), inside) << d.schoolText;
      }
}

}  // namespace
}  // namespace pelorin
