// The run editor window: defaults, keys, closing, bay change, manual changes.

#include "editors/run_editor.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "editors/calendar.h"
#include "editors/day_grid.h"
#include "editors/qt_colour.h"
#include "editors/run_editor_model.h"
#include "qt_window_fixture.h"
#include "support/fake_dialogs.h"

namespace pelorin {
namespace {

using testing::app;
using testing::whenShown;

class RunEditorTest : public ::testing::Test {
 protected:
  template <typename T>
  T* child(const char* name) {
    auto* w = form_.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString text(const char* name) { return child<QLineEdit>(name)->text(); }
  QString combo(const char* name) { return child<QComboBox>(name)->currentText(); }
  void key(Qt::Key k) { QTest::keyClick(form_.focusWidget() ? form_.focusWidget() : &form_, k); }
  void choose(const char* name, int index) {
    auto* c = child<QComboBox>(name);
    c->setCurrentIndex(index);
    emit c->activated(index);
  }
  // A run that can be saved: destination and departure 7:05.
  void fillIn() {
    child<QLineEdit>("eDo")->setText(QStringLiteral("Kraków"));
    choose("cHour", 7);
    choose("cMin", 5);
  }

  QApplication& app_ = app();  // before any window
  ManualClock clock_{fromCivil(2016, 5, 10, 12, 0)};
  testing::FakeMessageBoxes boxes_;
  std::function<void(int year, int month)> openCalendar_ = [](int, int) {};  // what the calendar button opens
  TFormEdytorKursu form_{clock_, boxes_, [this](int year, int month) { openCalendar_(year, month); }};
};

TEST_F(RunEditorTest, NewRunDefaultsAndSave) {
  srelacja last;
  last.text_to.setUtf8("Nie czytany");
  whenShown(form_, [&] {
    EXPECT_EQ(combo("cHour"), "-");
    EXPECT_EQ(combo("cMin"), "-");
    EXPECT_EQ(combo("cPeron"), "1");
    EXPECT_EQ(combo("cTyp"), "normalny");
    EXPECT_EQ(combo("cRok"), "2016");  // the clock's year at creation, not the year handed in
    for (const char* e : {"eKurs", "eZ", "ePrzez1", "ePrzez2", "eDo", "eUwagi"})
      EXPECT_TRUE(text(e).isEmpty()) << e;
    EXPECT_EQ(child<QLineEdit>("eDo")->placeholderText(), "miejscowość docelowa");
    const std::pair<const char*, bool> rules[] = {
        {"cbPon", true},    {"cbWt", true},      {"cbSr", true},      {"cbCz", true},      {"cbPt", true},
        {"cbSob", false},   {"cbNd", false},     {"cbSwieto", false}, {"cbSzkola", false}, {"cbFerieA", true},
        {"cbFerieB", true}, {"cbFerieC", false}, {"cbFerieD", true}};
    for (const auto& [name, ticked] : rules) EXPECT_EQ(child<QCheckBox>(name)->isChecked(), ticked) << name;
    auto* zapisz = child<QPushButton>("btnZapisz");
    EXPECT_FALSE(zapisz->isEnabled());
    child<QLineEdit>("eDo")->setText(QStringLiteral("Kraków"));
    EXPECT_FALSE(zapisz->isEnabled());  // a destination alone is not enough
    EXPECT_EQ(text("eKurs"), "KraP1nor");
    choose("cHour", 23);
    choose("cMin", 55);
    choose("cRok", 3);
    ASSERT_TRUE(zapisz->isEnabled());
    zapisz->click();
  });
  const srelacja r = form_.DodajKurs(2017, last);
  EXPECT_TRUE(r.use);
  EXPECT_EQ(r.time, 1435);
  EXPECT_EQ(r.timebefore, 1425);
  EXPECT_EQ(r.timeafter, 1439);
  EXPECT_EQ(r.text_to.utf8(), "Kraków");
  EXPECT_EQ(r.numerkursu.utf8(), "KraP1nor");
  EXPECT_TRUE(r.cbPt);
  EXPECT_FALSE(r.cbSob);
  // Computed for the shown year only: Monday 9 January 2017 goes from bay 1.
  EXPECT_EQ(r.rok[3][8], 1);
  EXPECT_EQ(r.rok[2][8], 0);
}

// The departure's hour and minute boxes are heard apart by a screen reader, each as its part of
// the departure, whatever item it shows.
TEST_F(RunEditorTest, HourAndMinuteAreHeardApart) {
  const auto heard = [&](const char* name) {
    return QAccessible::queryAccessibleInterface(child<QComboBox>(name))->text(QAccessible::Name);
  };
  EXPECT_EQ(heard("cHour"), QStringLiteral("Godzina odjazdu"));
  EXPECT_EQ(heard("cMin"), QStringLiteral("Minuta odjazdu"));
}

// The year chosen in the year box is shown again at the next opening, whatever year the
// timetable window hands in.
TEST_F(RunEditorTest, TheYearLastChosenStaysBetweenOpenings) {
  whenShown(form_, [&] {
    EXPECT_EQ(form_.editorYear(), 2016);
    choose("cRok", 5);
    EXPECT_EQ(form_.editorYear(), 2019);
    key(Qt::Key_Escape);
  });
  (void)form_.DodajKurs(2016, srelacja{});
  auto run = std::make_unique<srelacja>();
  run->use = true;
  run->text_to.setUtf8("Kraków");
  run->cbPon = true;
  whenShown(form_, [&] {
    EXPECT_EQ(combo("cRok"), "2019");
    EXPECT_EQ(form_.editorYear(), 2019);
    child<QPushButton>("btnAnuluj")->click();
  });
  (void)form_.EdytujKurs(2015, *run);
}

TEST_F(RunEditorTest, KeysActInTheEditorOnly) {
  whenShown(form_, [&] {
    // Focus cycle with "Zapisz" disabled: the TAB after "Anuluj" stays, the next goes to the hour.
    EXPECT_EQ(form_.tabCnt(), aCHour);
    for (int i = 0; i < 11; ++i) key(Qt::Key_Tab);
    EXPECT_EQ(form_.focusWidget(), child<QPushButton>("btnAnuluj"));
    key(Qt::Key_Tab);
    EXPECT_EQ(form_.focusWidget(), child<QPushButton>("btnAnuluj"));
    key(Qt::Key_Tab);
    EXPECT_EQ(form_.focusWidget(), child<QComboBox>("cHour"));
    // With it enabled the TAB after "Anuluj" reaches it.
    fillIn();  // choosing the minute moves the cycle to the minute box
    EXPECT_EQ(form_.tabCnt(), aCMin);
    for (int i = 0; i < 10; ++i) key(Qt::Key_Tab);
    EXPECT_EQ(form_.focusWidget(), child<QPushButton>("btnAnuluj"));
    key(Qt::Key_Tab);
    EXPECT_EQ(form_.focusWidget(), child<QPushButton>("btnZapisz"));
    key(Qt::Key_Tab);
    EXPECT_EQ(form_.focusWidget(), child<QComboBox>("cHour"));
    // ENTER neither saves nor moves; ESC cancels although "Zapisz" is enabled.
    key(Qt::Key_Return);
    EXPECT_TRUE(form_.isVisible());
    EXPECT_EQ(form_.focusWidget(), child<QComboBox>("cHour"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(form_.isVisible());
  });
  EXPECT_FALSE(form_.DodajKurs(2016, srelacja{}).use);

  // Another window's keys are its own while the editor is open.
  QDialog other;
  other.show();
  bool otherClosed = false;
  whenShown(form_, [&] {
    QTest::keyClick(&other, Qt::Key_Escape);
    otherClosed = !other.isVisible();
    EXPECT_TRUE(form_.isVisible());
  });
  (void)form_.DodajKurs(2016, srelacja{});
  EXPECT_TRUE(otherClosed);
}

TEST_F(RunEditorTest, EscInItsCalendarClosesTheCalendarOnly) {
  TFormKalendarz kalendarz(nullptr, [] {});
  openCalendar_ = [&](int y, int m) {
    whenShown(kalendarz, [&] {
      QTest::keyClick(&kalendarz, Qt::Key_Tab);  // the editor's focus cycle stays where it was
      QTest::keyClick(&kalendarz, Qt::Key_Escape);
      EXPECT_FALSE(kalendarz.isVisible());
    });
    kalendarz.ShowModals(y, m);
  };
  whenShown(form_, [&] {
    const int before = form_.tabCnt();
    child<QPushButton>("btnKalendarz")->click();
    EXPECT_EQ(kalendarz.view(), (CalendarView{2016, 5}));
    EXPECT_TRUE(form_.isVisible());
    EXPECT_EQ(form_.tabCnt(), before);
  });
  (void)form_.DodajKurs(2016, srelacja{});
}

TEST_F(RunEditorTest, CloseBoxCancelsLikeAnuluj) {
  auto stored = std::make_unique<srelacja>();
  stored->use = true;
  stored->time = 600;
  stored->text_to.setUtf8("Zakopane");
  whenShown(form_, [&] {
    EXPECT_EQ(text("eKurs"), "ZakP1nor");  // the code is made anew on loading
    child<QLineEdit>("eDo")->setText(QStringLiteral("Zmieniony"));
    child<QComboBox>("cHour")->setCurrentIndex(NoHourItem);
    form_.close();
  });
  EXPECT_FALSE(form_.EdytujKurs(2016, *stored).use);
}

TEST_F(RunEditorTest, EditsTakeTheFieldsLengthInWindows1250) {
  whenShown(form_, [&] {
    auto* uwagi = child<QLineEdit>("eUwagi");
    uwagi->setFocus();
    testing::type(uwagi, QString(130, QLatin1Char('x')));
    EXPECT_EQ(uwagi->text().size(), 128);
    auto* z = child<QLineEdit>("eZ");
    testing::type(z, QStringLiteral("Łaж€b"));
    EXPECT_EQ(z->text(), QStringLiteral("Ła€b"));
    fillIn();
    child<QPushButton>("btnZapisz")->click();
  });
  const srelacja r = form_.DodajKurs(2016, srelacja{});
  EXPECT_EQ(r.uwagi.len, 128);
  EXPECT_EQ(r.text_from.utf8(), "Ła€b");
}

TEST_F(RunEditorTest, BayChangeMovesTheShownYearsManualBaysOnly) {
  auto run = std::make_unique<srelacja>();
  run->use = true;
  run->peron = 1;  // bay 2
  run->time = 425;
  run->text_to.setUtf8("Kraków");
  run->cbPon = true;
  for (std::size_t y : {2u, 3u})
    run->rok_user_bool[y][20] = true, run->rok_user[y][20] = 2, run->rok[y][20] = 2;
  run->rok_user_bool[2][21] = true;  // a manual day that does not go stays 0
  run->rok_user_bool[2][22] = true, run->rok_user[2][22] = 7;
  whenShown(form_, [&] {
    EXPECT_EQ(form_.editorYear(), 2016);
    // Picking the shown bay or type again is no change: the manual bay 7 and a typed code stay.
    child<QLineEdit>("eKurs")->setText(QStringLiteral("WŁASNY"));
    choose("cPeron", 1);
    choose("cTyp", 0);
    EXPECT_EQ(form_.relacja().rok_user[2][22], 7);
    EXPECT_EQ(text("eKurs"), "WŁASNY");
    choose("cPeron", 4);
    EXPECT_EQ(text("eKurs"), "KraP5nor");
    child<QPushButton>("btnZapisz")->click();
  });
  const srelacja r = form_.EdytujKurs(2016, *run);
  EXPECT_TRUE(r.use);
  EXPECT_EQ(r.peron, 4);
  EXPECT_EQ(r.rok_user[2][20], 5);
  EXPECT_EQ(r.rok[2][20], 5);
  EXPECT_EQ(r.rok_user[2][21], 0);
  EXPECT_EQ(r.rok_user[2][22], 5);
  EXPECT_EQ(r.rok_user[3][20], 2);  // 2017 keeps its bay
  EXPECT_EQ(r.rok[3][20], 2);
}

TEST_F(RunEditorTest, RemovingManualChanges) {
  auto run = std::make_unique<srelacja>();
  run->use = true;
  whenShown(form_, [&] {
    child<QPushButton>("btnWyczysc")->click();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].title, "Informacja");
    EXPECT_EQ(boxes_.shown[0].text, NoManualChangesText());
    EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::None);
  });
  (void)form_.EdytujKurs(2016, *run);

  for (std::size_t y : {2u, 3u}) run->rok_user_bool[y][5] = true, run->rok_user[y][5] = 3;
  run->rok_user_bool[2][6] = true;
  boxes_.shown.clear();
  boxes_.answers = {MessageAnswer::No, MessageAnswer::Yes};
  whenShown(form_, [&] {
    auto* wyczysc = child<QPushButton>("btnWyczysc");
    wyczysc->click();  // no: nothing changes
    EXPECT_EQ(CountManualDays(form_.relacja(), 2016), 2);
    wyczysc->click();  // yes
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].title, "Zapytanie");
    EXPECT_EQ(boxes_.shown[1].text, RemoveManualChangesQuestion(2, 2016));
    EXPECT_EQ(boxes_.shown[1].icon, MessageIcon::Question);
    EXPECT_EQ(CountManualDays(form_.relacja(), 2016), 0);
    EXPECT_EQ(CountManualDays(form_.relacja(), 2017), 1);
  });
  (void)form_.EdytujKurs(2016, *run);
}

TEST_F(RunEditorTest, DayGridIsDrawnInItsRowsColours) {
  whenShown(form_, [&] {
    TDayGrid& grid = form_.grid();
    grid.scrollToTop();
    const QImage shot = grid.viewport()->grab().toImage();
    auto at = [&](int row, int col, int dx = 0) {
      const QRect r = grid.visualRect(grid.model()->index(row - 1, col));
      return shot.pixelColor(r.center().x() + dx, r.center().y());
    };
    // Row 1 is January's bar across the grid; row 5 Monday 4 January 2016, a going working day.
    EXPECT_EQ(at(1, 0, -200), bgr(0x505050));  // left of its caption
    EXPECT_EQ(at(1, 0, 200), bgr(0x505050));
    EXPECT_EQ(at(5, colKurs), bgr(0x00A000));  // the circle of a going day
    EXPECT_EQ(at(5, colInfo), bgr(0xE0E0E0));  // P's brush; no text on a working day
    EXPECT_EQ(at(5, colKurs, 16), bgr(0xE0E0E0));
    EXPECT_EQ(at(4, colInfo, 100), bgr(0xD0D0E8));  // Sunday 3 January, clear of its text
    EXPECT_EQ(at(7, colInfo, 100), bgr(0xE0E8F0));  // 6 January, a holiday
  });
  (void)form_.DodajKurs(2016, srelacja{});
}

TEST_F(RunEditorTest, DayGridDoubleClicksAndCalendarButton) {
  std::pair<int, int> calendarAt{};
  openCalendar_ = [&](int y, int m) { calendarAt = {y, m}; };
  whenShown(form_, [&] {
    TDayGrid& grid = form_.grid();
    // Tuesday 12 January 2016 is grid row 13 (header, month row, then day 1).
    const int row = 13;
    ASSERT_EQ(grid.rows()[row - 1].cells[colLp], "12");
    ASSERT_EQ(grid.rows()[row - 1].cells[colKurs], "Y");
    grid.scrollTo(grid.model()->index(row - 1, colKurs));
    const QRect cell = grid.visualRect(grid.model()->index(row - 1, colKurs));
    testing::doubleClickAt(grid.viewport(), cell.center());
    EXPECT_EQ(grid.rows()[row - 1].cells[colKurs], "N");
    EXPECT_EQ(grid.rows()[row - 1].cells[colInfo], "#P#R Ręcznie");
    const QRect info = grid.visualRect(grid.model()->index(row - 1, colInfo));
    testing::doubleClickAt(grid.viewport(), info.center());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, DayGridHintText());
    child<QPushButton>("btnKalendarz")->click();
  });
  (void)form_.DodajKurs(2016, srelacja{});
  EXPECT_EQ(calendarAt, std::make_pair(2016, 5));
}

}  // namespace
}  // namespace pelorin
