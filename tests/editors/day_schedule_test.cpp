// The day-schedule window: cancel, apply, the picker, and storing the result.

#include "editors/day_schedule.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <cstring>
#include <memory>

#include "editors/day_schedule_model.h"
#include "editors/qt_colour.h"
#include "qt_window_fixture.h"
#include "support/fake_dialogs.h"

namespace pelorin {
namespace {

using testing::app;
using testing::parkPointer;
using testing::pointAt;
using testing::whenShown;

std::unique_ptr<sHarmonogram> schedule(std::initializer_list<std::pair<int, int>> runs) {
  auto h = std::make_unique<sHarmonogram>();
  for (const auto& [pos, time] : runs) {
    sRelacjaHarmonogram& e = h->Harmo[h->Count++];
    e.RozkladPos = pos;
    e.time = static_cast<std::uint16_t>(time);
    e.used = true;
    e.playsound = true;
    e.cel.setUtf8("Cel " + std::to_string(pos));
  }
  return h;
}

std::vector<int> positions(const sHarmonogram& h) {
  std::vector<int> out;
  for (int i = 1; i <= h.count(); ++i) out.push_back(h.entry(i).RozkladPos);
  return out;
}

bool same(const sHarmonogram& a, const sHarmonogram& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class DayScheduleTest : public ::testing::Test {
 protected:
  QPushButton* button(const char* name) { return form_.findChild<QPushButton*>(QString::fromLatin1(name)); }
  // Double-click on the cell of `row`, `col` with the pointer in the middle of the window.
  void doubleClick(int row, int col) {
    form_.selectCell(row, col);
    form_.sgDblClick(QPoint(form_.width() / 2, form_.height() / 2));
  }
  QStringList pickerItems() {
    QStringList out;
    for (int i = 0; i < form_.picker().count(); ++i) out << form_.picker().item(i)->text();
    return out;
  }
  void pick(int item) {
    QListWidget& p = form_.picker();
    QTest::mouseClick(p.viewport(), Qt::LeftButton, {}, p.visualItemRect(p.item(item)).center());
  }

  QApplication& app_ = app();  // before any window
  TFormHarmonogram form_;
};

TEST_F(DayScheduleTest, CancelAndCloseBoxReturnTheGivenSchedule) {
  const auto given = schedule({{2, 600}, {1, 500}});  // not sorted
  for (bool closeBox : {false, true}) {
    whenShown(form_, [&] {
      doubleClick(1, hcKurs);
      EXPECT_EQ(form_.harmonogram().entry(1).RozkladPos, 1);  // the window shows it sorted
      if (closeBox)
        form_.close();
      else
        button("btnAnuluj")->click();
    });
    EXPECT_TRUE(same(form_.ShowModals(*given), *given));
    EXPECT_FALSE(form_.applied());
  }
  // "Zastosuj" without a change returns it sorted.
  whenShown(form_, [&] { button("btnZastosuj")->click(); });
  EXPECT_EQ(positions(form_.ShowModals(*given)), (std::vector<int>{1, 2}));
  EXPECT_TRUE(form_.applied());
}

TEST_F(DayScheduleTest, CallingARunOffAndHints) {
  const auto given = schedule({{1, 480}, {2, 490}});
  parkPointer();
  whenShown(form_, [&] {
    EXPECT_TRUE(form_.hint().text().isEmpty());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    QTableView& grid = form_.grid();
    const QRect kurs = grid.visualRect(grid.model()->index(0, hcKurs));
    ASSERT_TRUE(pointAt(grid.viewport(), kurs.center()));
    EXPECT_EQ(form_.hint().text(), "Kliknij dwukrotnie myszką by aktywować lub deaktywować kurs");
    ASSERT_TRUE(pointAt(grid.viewport(), grid.visualRect(grid.model()->index(0, hcOdjazd)).center()));
    EXPECT_EQ(form_.hint().text(), "Kliknij dwukrotnie myszką by zmienić czas odjazdu kursu autobusu");
    testing::doubleClickAt(grid.viewport(), kurs.center());
    EXPECT_EQ(grid.model()->index(0, hcKurs).data().toString(), "N");
    // Its circle turned red; the next run's is green.
    const QImage shot = grid.viewport()->grab().toImage();
    auto circle = [&](int row) {
      const QRect r = grid.visualRect(grid.model()->index(row, hcKurs));
      return shot.pixelColor(r.left() + r.height() / 2 - 4, r.center().y());
    };
    EXPECT_EQ(circle(0), bgr(0x0000F0));
    EXPECT_EQ(circle(1), bgr(0x00D000));
    doubleClick(2, hcCel);  // any other column does nothing
    EXPECT_FALSE(form_.picker().isVisible());
    button("btnZastosuj")->click();
  });
  const sHarmonogram result = form_.ShowModals(*given);
  EXPECT_FALSE(result.entry(1).used);
  EXPECT_TRUE(result.entry(2).used);
}

TEST_F(DayScheduleTest, UnknownRunTypeIsDrawnBlack) {
  const auto given = schedule({{1, 480}});
  given->Harmo[0].typ = 9;
  given->Harmo[0].cel.setUtf8("WWWWWWWW");
  whenShown(form_, [&] {
    QTableView& grid = form_.grid();
    QPalette red = grid.palette();
    red.setColor(QPalette::Text, Qt::red);
    grid.setPalette(red);
    const QImage shot = grid.viewport()->grab().toImage();
    const QRect cel = grid.visualRect(grid.model()->index(0, hcCel));
    int black = 0, reddish = 0;
    for (int y = cel.top(); y <= cel.bottom(); ++y)
      for (int x = cel.left(); x <= cel.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        black += c == QColor(Qt::black);
        reddish += c.red() > 128 && c.green() < 96 && c.blue() < 96;
      }
    EXPECT_GT(black, 0);
    EXPECT_EQ(reddish, 0);
  });
  (void)form_.ShowModals(*given);
}

// A pick moves the run the picker opened on; the selection stays on the row number it had, which
// may then show another run.
TEST_F(DayScheduleTest, PickerOffersTheDayOnlyAndTheSelectionStaysOnItsRow) {
  struct Case {
    int time;
    int count;
    QString first, last;
    int pickItem;
    int pickedTime;
    int movedRow;  // where the moved run stands afterwards
  };
  const Case cases[] = {
      {425, 21, " 6:55", " 7:15", 0, 415, 4},
      {3, 14, " 0:00", " 0:13", 0, 0, 2},  // after the run of 0:00 it shared the minute with
      {1437, 13, "23:47", "23:59", 12, 1439, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // The run to move is the last of four.
    const auto given = schedule({{1, 0}, {2, 1}, {3, 2}, {4, c.time}});
    whenShown(form_, [&] {
      doubleClick(4, hcOdjazd);
      ASSERT_TRUE(form_.picker().isVisible());
      const QStringList items = pickerItems();
      ASSERT_EQ(items.size(), c.count);
      EXPECT_EQ(items.front(), c.first);
      EXPECT_EQ(items.back(), c.last);
      pick(c.pickItem);
      EXPECT_FALSE(form_.picker().isVisible());
      const sHarmonogram& h = form_.harmonogram();
      EXPECT_EQ(form_.RowSelected, 4);
      EXPECT_EQ(h.entry(c.movedRow).RozkladPos, 4);
      EXPECT_EQ(h.entry(c.movedRow).time, c.pickedTime);
      button("btnZastosuj")->click();
    });
    (void)form_.ShowModals(*given);
  }
  // 7:05 to 6:55 moves the run above the runs of 6:56 .. 7:04.
  whenShown(form_, [&] {
    doubleClick(4, hcOdjazd);
    pick(0);
    button("btnZastosuj")->click();
  });
  EXPECT_EQ(positions(form_.ShowModals(*schedule({{1, 1}, {2, 416}, {3, 424}, {4, 425}}))),
            (std::vector<int>{1, 4, 2, 3}));
}

TEST_F(DayScheduleTest, PickerHidesWithoutAChange) {
  const auto given = schedule({{1, 480}});
  whenShown(form_, [&] {
    doubleClick(1, hcOdjazd);
    ASSERT_TRUE(form_.picker().isVisible());
    QTest::keyClick(&form_.picker(), Qt::Key_Escape);
    EXPECT_FALSE(form_.picker().isVisible());
    EXPECT_TRUE(form_.isVisible());
    doubleClick(1, hcOdjazd);
    QTableView& grid = form_.grid();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(0, hcCel)).center());
    EXPECT_FALSE(form_.picker().isVisible());
    button("btnZastosuj")->click();
  });
  EXPECT_EQ(form_.ShowModals(*given).entry(1).time, 480);
}

// The picker opened on 9:25 takes the keyboard. A key that moves the grid to 9:50 closes it, as a
// click on the grid does; its own keys choose among its minutes, and whatever picks, the minutes
// go to the run it was opened for.
TEST_F(DayScheduleTest, PickerAfterAnArrowKey) {
  enum class Then { GridDown, PickerDownEnter, PickerDownClick, PickerEscape };
  const struct {
    Then then;
    int first, second;  // the two runs' departures when applied
  } cases[] = {
      {Then::GridDown, 565, 590},
      {Then::PickerDownEnter, 566, 590},
      {Then::PickerDownClick, 570, 590},  // the entry clicked is 9:30
      {Then::PickerEscape, 565, 590},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.then));
    const auto given = schedule({{1, 565}, {2, 590}});  // 9:25 and 9:50
    whenShown(form_, [&] {
      QTableView& grid = form_.grid();
      QListWidget& picker = form_.picker();
      doubleClick(1, hcOdjazd);
      ASSERT_TRUE(picker.isVisible());
      EXPECT_EQ(form_.focusWidget(), &picker);
      ASSERT_NE(picker.currentItem(), nullptr);
      EXPECT_EQ(picker.currentItem()->text(), " 9:25");
      switch (c.then) {
        case Then::GridDown:
          QTest::keyClick(&grid, Qt::Key_Down);
          EXPECT_EQ(form_.RowSelected, 2);
          if (picker.isVisible()) pick(15);  // 9:30 would go to 9:50's run
          break;
        case Then::PickerDownEnter:
          QTest::keyClick(&picker, Qt::Key_Down);
          QTest::keyClick(&picker, Qt::Key_Return);
          break;
        case Then::PickerDownClick:
          QTest::keyClick(&picker, Qt::Key_Down);
          pick(15);
          break;
        case Then::PickerEscape:
          QTest::keyClick(&picker, Qt::Key_Escape);
          break;
      }
      EXPECT_FALSE(picker.isVisible());
      EXPECT_TRUE(form_.isVisible());  // no key reached "Zastosuj"
      EXPECT_EQ(form_.focusWidget(), &grid);
      button("btnZastosuj")->click();
    });
    const sHarmonogram result = form_.ShowModals(*given);
    ASSERT_EQ(positions(result), (std::vector<int>{1, 2}));
    EXPECT_EQ(result.entry(1).time, c.first);
    EXPECT_EQ(result.entry(2).time, c.second);
  }
}

// Tab and Shift+Tab leave the grid for the buttons; the selected run stays.
TEST_F(DayScheduleTest, TabLeavesTheGrid) {
  const auto given = schedule({{1, 565}, {2, 590}});
  whenShown(form_, [&] {
    QTableView& grid = form_.grid();
    form_.selectCell(2, hcCel);
    for (const auto& [key, next] :
         {std::pair{Qt::Key_Tab, "btnAnuluj"}, std::pair{Qt::Key_Backtab, "btnZastosuj"}}) {
      grid.setFocus();
      QTest::keyClick(&grid, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      ASSERT_NE(form_.focusWidget(), nullptr);
      EXPECT_EQ(form_.focusWidget()->objectName().toStdString(), next);
      EXPECT_EQ(form_.RowSelected, 2);
    }
    button("btnAnuluj")->click();
  });
  (void)form_.ShowModals(*given);
}

TEST_F(DayScheduleTest, StoringTheResult) {
  testing::FakeMessageBoxes boxes;
  TodaySchedules schedules;
  *schedules.slot(3) = *schedule({{10, 480}, {11, 500}});
  whenShown(form_, [&] {
    EXPECT_EQ(form_.windowTitle(), "Dzisiejsza tabliczka ze stanowiska 3");
    doubleClick(1, hcKurs);
    // Meanwhile the play list queues run 11.
    schedules.slot(3)->Harmo[1].playsound = false;
    button("btnZastosuj")->click();
  });
  PokazDzisiejszeKursy(form_, schedules, boxes, 3);
  EXPECT_FALSE(schedules.slot(3)->entry(1).used);
  EXPECT_FALSE(schedules.slot(3)->entry(2).playsound);
  EXPECT_TRUE(boxes.shown.empty());

  // Rebuilt while open: nothing applied, and the operator is told.
  auto rozklad = std::make_unique<sRozklad>();
  whenShown(form_, [&] {
    doubleClick(2, hcKurs);
    schedules.rebuild(*rozklad, 2016, 5, 10);
    button("btnZastosuj")->click();
  });
  PokazDzisiejszeKursy(form_, schedules, boxes, 3);
  EXPECT_EQ(schedules.slot(3)->Count, 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, RebuiltMeanwhileText());

  // The hall previews open the empty slot 11; applying it changes nothing.
  whenShown(form_, [&] {
    EXPECT_EQ(form_.windowTitle(), "Dzisiejsza tabliczka ze stanowiska 11");
    doubleClick(1, hcKurs);
    button("btnZastosuj")->click();
  });
  PokazDzisiejszeKursy(form_, schedules, boxes, 11);
  EXPECT_EQ(schedules.slot(11)->Count, 0);
}

// The hour and the destination are drawn from their cell's left edge: their first letter is whole,
// not cut by the cell's clip (the cell's fill reaches 4 pixels further left than the cell).
TEST_F(DayScheduleTest, HourAndDestinationStartInsideTheirCell) {
  auto given = schedule({{1, 7 * 60 + 5}});
  given->Harmo[0].cel.setUtf8("Kraków");
  whenShown(form_, [&] {
    QTableView& grid = form_.grid();
    const QImage shot = grid.viewport()->grab().toImage();
    for (const int col : {hcOdjazd, hcCel}) {
      const QRect cell = grid.visualRect(grid.model()->index(0, col));
      int firstInk = -1;
      for (int x = cell.left(); x <= cell.right() && firstInk < 0; ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
          if (shot.pixelColor(x, y).lightness() < 100) {
            firstInk = x - cell.left();
            break;
          }
      EXPECT_GT(firstInk, 0) << "column " << col;
    }
  });
  (void)form_.ShowModals(*given);
}

}  // namespace
}  // namespace pelorin
