// The timetable window: its controls, texts, drawing and the grid's keys and clicks.

#include "editors/rozklad_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <string>
#include <vector>

#include "editors/timetable_fixture.h"
#include "qt_window_fixture.h"
#include "support/fake_dialogs.h"

namespace pelorin {
namespace {

using testing::FakeFileDialogs;
using testing::FakeMessageBoxes;
using testing::makeRozklad;
using testing::makeRun;
using testing::ScriptedRunEditing;

// Each test gets a fresh window over a 30-run timetable (codes K1 to K30), shown and exposed
// before the test body runs. The clock's year sets the year combo's current item. Run editing is
// scripted, so ENTER and double clicks record the run's code instead of opening a dialog.
class RozkladFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::app();
    form_ = std::make_unique<TFormRozklad>(clock_, boxes_, files_, TimetableLinks{.editor = &editor_});
    rozklad_ = makeRozklad(30);
    form_->openOn(*rozklad_);
    // The pointer is parked before showing, so the window does not receive an enter that would set
    // a status text before the first check.
    testing::parkPointer();
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  template <typename T>
  T* child(const char* name) {
    // A missing child records a failure and returns null, so callers that go on to use the widget
    // must check it themselves.
    auto* w = form_->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 0)};
  FakeMessageBoxes boxes_;
  FakeFileDialogs files_;
  ScriptedRunEditing editor_;
  std::unique_ptr<TFormRozklad> form_;
  std::unique_ptr<sRozklad> rozklad_;
};

// A point of `w` no child covers: where the pointer is over `w` itself.
QPoint ownPoint(QWidget* w) {
  // Scans every second pixel from (1, 1) and returns the first point over no child. The pointer
  // must rest on the widget itself, or the status would come from the child.
  for (int y = 1; y < w->height(); y += 2)
    for (int x = 1; x < w->width(); x += 2)
      if (!w->childAt(x, y)) return {x, y};
  ADD_FAILURE() << w->objectName().toStdString() << " is covered by its children";
  // Returns (0, 0) after recording the failure, so the loop below goes on with the next control.
  return {};
}

TEST_F(RozkladFormTest, ControlsCarryTheirTooltipsAndStatusTexts) {
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Edytor rozkładu jazdy"));
  EXPECT_EQ(form_->size(), QSize(1021, 570));
  // The window's status before the pointer has rested on any control.
  EXPECT_EQ(form_->statusText(), QStringLiteral("Status"));
  struct Control {
    const char* name;
    const char* tooltip;
    const char* status;
  };
  for (const Control& c : {
           Control{"btnADD", "Dodaj nowy kurs", "DODAJ NA KOŃCU NOWĄ POZYCJĘ"},
           Control{"btnEdit", "Edytuj zaznaczony kurs", "EDYTUJ ZAZNACZONĄ POZYCJĘ"},
           Control{"btnInsert", "Wstaw nową pozycję przesuwając w dół wprowadzone kursy",
                   "WSTAW NOWĄ POZYCJĘ"},
           Control{"btnDel", "Usuń zaznaczony kurs", "USUŃ POZYCJĘ"},
           Control{"btnDelAll", "Usuń wszystkie kursy", "USUŃ WSZYSTKIE POZYCJE"},
           Control{"btnKopiuj", "Kopiuj zaznaczony kurs", "KOPIUJ ZAZNACZONĄ POZYCJE"},
           Control{"btnLoad", "Importuj zapisane dane kursów na dysku", "OTWÓRZ/IMPORTUJ DANE"},
           Control{"btnSave", "Eksportuj dane kursów zapisując na dysk", "ZAPISZ/EKSPORTUJ DANE"},
           Control{"btnExit", "Wyjdź z edytora kursów", "Wyjdź z edytora kursów"},
           Control{"cRok", "Ustaw edytor na przestrzeni danego roku",
                   "Ustaw edytor na przestrzeni danego roku"},
           Control{"cbPeron", "", ""},
           Control{"cbKurs", "", ""},
           Control{"Panel1", "", ""},
       }) {
    auto* w = child<QWidget>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.tooltip)) << c.name;
    // The status check means nothing unless the pointer really arrived, so a missed arrival stops
    // the test. The combos and Panel1 set an empty status.
    ASSERT_TRUE(testing::pointAt(w, ownPoint(w))) << c.name;
    EXPECT_EQ(form_->statusText(), QString::fromUtf8(c.status)) << c.name;
  }
}

TEST_F(RozkladFormTest, CombosOfferTheYearsTheBaysAndTheDayTypes) {
  auto* cRok = child<QComboBox>("cRok");
  auto* cbPeron = child<QComboBox>("cbPeron");
  auto* cbKurs = child<QComboBox>("cbKurs");
  EXPECT_EQ(cRok->count(), 7);
  EXPECT_EQ(cRok->currentText(), QStringLiteral("2016"));
  EXPECT_EQ(cbPeron->count(), 10);
  // Item 9 is "Peron 9", so each item index matches its bay number.
  EXPECT_EQ(cbPeron->itemText(9), QStringLiteral("Peron 9"));
  EXPECT_EQ(cbKurs->count(), 12);
  // With no current item, the combo shows its placeholder.
  EXPECT_EQ(cbKurs->currentIndex(), -1);
  EXPECT_EQ(cbKurs->placeholderText(), QStringLiteral("Wszystkie"));
  EXPECT_EQ(cbKurs->itemText(11), QStringLiteral("Ręcznie zmodyfikowane"));
  // Changed directly in the timetable, after which the bay filter below shows run K2 as its only
  // row.
  rozklad_->slot(2).rok[2].fill(4);
  cbPeron->setCurrentIndex(4);
  EXPECT_EQ(form_->grid()->model()->rowCount(), 1);
  EXPECT_EQ(form_->grid()->model()->index(0, 1).data().toString(), QStringLiteral("K2"));
  // No run at bay 5: the header alone, no empty row to select.
  cbPeron->setCurrentIndex(5);
  EXPECT_EQ(form_->grid()->model()->rowCount(), 0);
  // With no rows, Down must leave nothing selected instead of selecting an empty row.
  QTest::keyClick(form_->grid(), Qt::Key_Down);
  EXPECT_EQ(form_->model().RowSelected, 0);
}

TEST_F(RozkladFormTest, RunCellsAreDrawnInTheTypeColourAndTheSelectedRowIsBoldOnLight) {
  rozklad_->slot(1).typ = 3;  // express: 0x0000F0 (red)
  // Seven wide letters give enough ink for the pixel counts below.
  rozklad_->slot(1).numerkursu.setUtf8("WWWWWWW");
  rozklad_->slot(2).typ = 9;  // no colour of its own: black
  rozklad_->slot(2).numerkursu.setUtf8("WWWWWWW");
  // The grid is rebuilt from the changed runs before it is drawn.
  form_->model().CreateSG();
  form_->model().sgSelectCell(1, 1);
  form_->grid()->viewport()->repaint();
  const QImage shot = form_->grid()->viewport()->grab().toImage();
  const QRect cell1 = form_->grid()->visualRect(form_->grid()->model()->index(0, 1));
  const QRect cell2 = form_->grid()->visualRect(form_->grid()->model()->index(1, 1));
  // Counts the pixels in the rectangle `r` of the grab for which `pred` holds.
  const auto count = [&](const QRect& r, auto pred) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += pred(shot.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  // Antialiased text: its ink is the colour or a blend of it with the light background.
  EXPECT_GT(count(cell1, [](QColor c) { return c.red() > 0xC0 && c.green() < 0x50 && c.blue() < 0x50; }), 10);
  const QColor light = form_->grid()->palette().color(QPalette::Midlight);
  const QColor corner = shot.pixelColor(cell1.left() + 2, cell1.top() + 2);
  // The selected row's background is checked on a corner pixel, away from the text, allowing a
  // summed channel difference of at most 6.
  EXPECT_LE(std::abs(corner.red() - light.red()) + std::abs(corner.green() - light.green()) +
                std::abs(corner.blue() - light.blue()),
            6)
      << corner.name().toStdString() << " " << light.name().toStdString();
  EXPECT_GT(count(cell2, [](QColor c) { return c.red() < 0x40 && c.green() < 0x40 && c.blue() < 0x40; }), 10);
  // Bold: the same text takes more ink in the selected row.
  const QColor base = form_->grid()->palette().color(QPalette::Base);
  // Integer arithmetic: the selected cell needs more than 110% of the other cell's ink, e.g. 200
  // against 181 passes for 165 ink pixels (165 * 11 / 10 = 181).
  EXPECT_GT(count(cell1, [&](QColor c) { return c != light; }),
            count(cell2, [&](QColor c) { return c != base; }) * 11 / 10);
}

TEST_F(RozkladFormTest, SortButtonsShowOverTheirHeaderCellOnlyAndSort) {
  QHeaderView* header = form_->grid()->horizontalHeader();
  auto* rbNazwa = child<QRadioButton>("rbNazwa");
  auto* rbLP = child<QRadioButton>("rbLP");
  EXPECT_TRUE(rbLP->isChecked());
  EXPECT_FALSE(rbNazwa->isVisible());
  // A point 5 pixels into the header section of `column`.
  const auto overSection = [&](int column) { return QPoint(header->sectionViewportPosition(column) + 5, 5); };
  ASSERT_TRUE(testing::pointAt(header->viewport(), overSection(1)));
  EXPECT_TRUE(rbNazwa->isVisible());
  // Only the button of the hovered section shows; the checked rbLP stays hidden.
  EXPECT_FALSE(rbLP->isVisible());
  ASSERT_TRUE(testing::pointAt(header->viewport(), overSection(6)));  // "Przez (1)": none
  for (const char* name : {"rbLP", "rbNazwa", "rbGodz", "rbPeron", "rbZ", "rbDo", "rbUwagi"})
    EXPECT_FALSE(child<QRadioButton>(name)->isVisible()) << name;
  ASSERT_TRUE(testing::pointAt(header->viewport(), overSection(1)));
  // Leaving the header for the grid hides the button again.
  ASSERT_TRUE(testing::pointAt(form_->grid()->viewport(), QPoint(50, 50)));
  EXPECT_FALSE(rbNazwa->isVisible());
  EXPECT_EQ(rbNazwa->toolTip(), QStringLiteral("Sortuj po nazwie kursu"));

  // The last run gets the code that sorts first, so the sort must move it from position 30 to
  // position 1.
  rozklad_->slot(30).numerkursu.setUtf8("A");
  rbNazwa->click();
  EXPECT_EQ(testing::code(*rozklad_, 1), "A");
  EXPECT_EQ(form_->grid()->model()->index(0, 1).data().toString(), QStringLiteral("A"));
}

TEST_F(RozkladFormTest, EnterAndDoubleClickEditTheSelectedRun) {
  QTableView* sg = form_->grid();
  // Model rows are 0-based and RowSelected is 1-based: the third row is 3.
  QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualRect(sg->model()->index(2, 4)).center());
  EXPECT_EQ(form_->model().RowSelected, 3);
  EXPECT_EQ(form_->model().ColSelected, 4);
  QTest::keyClick(sg, Qt::Key_Return);
  ASSERT_EQ(editor_.calls.size(), 1U);
  EXPECT_EQ(editor_.calls[0].code, "K3");
  const QPoint cell = sg->visualRect(sg->model()->index(4, 2)).center();
  // A double click on the fifth row edits run K5; the failure text prints the selection for
  // diagnosis.
  testing::doubleClickAt(sg->viewport(), cell);
  ASSERT_EQ(editor_.calls.size(), 2U) << form_->model().RowSelected << "," << form_->model().ColSelected;
  EXPECT_EQ(editor_.calls[1].code, "K5");
}

// A click on a run and then keys in the grid: the row the keys reach is the selected (bold) row,
// and ENTER, deleting and copying act on its run.
TEST_F(RozkladFormTest, KeysInTheGridSelectTheRowTheyReachForEditDeleteAndCopy) {
  QTableView* sg = form_->grid();
  const struct {
    int clicked;  // run (= row) clicked, in column 4
    std::vector<Qt::Key> keys;
    int run;     // the run selected afterwards
    int column;  // the column selected afterwards
  } cases[] = {
      {3, {Qt::Key_Down, Qt::Key_Down}, 5, 4},
      {3, {Qt::Key_Up}, 2, 4},
      {1, {Qt::Key_Up}, 1, 4},
      {30, {Qt::Key_Down}, 30, 4},
      {3, {Qt::Key_End}, 30, 4},
      {20, {Qt::Key_Home}, 1, 4},
      {3, {Qt::Key_PageDown, Qt::Key_PageDown}, 30, 4},  // 30 runs make less than two pages
      {20, {Qt::Key_PageUp, Qt::Key_PageUp}, 1, 4},
      {7, {Qt::Key_Right, Qt::Key_Down}, 8, 5},
      {7, {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}, 7, 1},  // never the fixed column
  };
  enum class Act { Edit, Delete, Copy };
  for (const auto& c : cases) {
    for (const Act act : {Act::Edit, Act::Delete, Act::Copy}) {
      const std::string where = "clicked " + std::to_string(c.clicked) + ", then " +
                                std::to_string(c.keys.size()) + " keys, act " +
                                std::to_string(static_cast<int>(act));
      // Each case and act gets a fresh timetable, because deleting and copying change it.
      rozklad_ = makeRozklad(30);
      form_->openOn(*rozklad_);
      const QModelIndex clicked = sg->model()->index(c.clicked - 1, 4);
      // Scrolled into view first, so rows 20 and 30 can be clicked.
      sg->scrollTo(clicked);
      QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualRect(clicked).center());
      for (const Qt::Key key : c.keys) QTest::keyClick(sg, key);
      // positionAt turns the selected row into the run's position in the timetable.
      ASSERT_EQ(form_->model().positionAt(form_->model().RowSelected), c.run) << where;
      EXPECT_EQ(form_->model().ColSelected, c.column) << where;
      // The view's current index is 0-based, one less than the run.
      EXPECT_EQ(sg->currentIndex().row(), c.run - 1) << where;

      const std::string code = "K" + std::to_string(c.run);
      switch (act) {
        case Act::Edit:
          QTest::keyClick(sg, Qt::Key_Return);
          ASSERT_FALSE(editor_.calls.empty()) << where;
          EXPECT_EQ(editor_.calls.back().code, code) << where;
          break;
        case Act::Delete:
          // The queued Yes confirms the delete; the copy below is confirmed the same way.
          boxes_.answers.push_back(MessageAnswer::Yes);
          child<QToolButton>("btnDel")->click();
          ASSERT_EQ(rozklad_->count(), 29) << where;
          // The selected run's code is gone from each of the 29 remaining positions.
          for (int p = 1; p <= 29; ++p) EXPECT_NE(testing::code(*rozklad_, p), code) << where;
          break;
        case Act::Copy:
          boxes_.answers.push_back(MessageAnswer::Yes);
          child<QToolButton>("btnKopiuj")->click();
          ASSERT_EQ(rozklad_->count(), 31) << where;
          // The copy is added at the end, as position 31.
          EXPECT_EQ(testing::code(*rozklad_, 31), code) << where;
          break;
      }
    }
  }
}

// A rebuild leaves no row selected and the cursor on its row: ENTER edits the run under the
// cursor, an edit button asks for a row. A copy selects the copy. The next key moves on from there.
TEST_F(RozkladFormTest, KeysAfterARebuildOrACopyMoveOnFromTheCursor) {
  QTableView* sg = form_->grid();
  // Opening selects the first row.
  EXPECT_EQ(form_->model().RowSelected, 1);  // right after opening
  QTest::keyClick(sg, Qt::Key_Down);
  EXPECT_EQ(form_->model().RowSelected, 2);

  // Clicks the sixth row, column 2.
  QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualRect(sg->model()->index(5, 2)).center());
  editor_.answers.push_back(makeRun(60));
  QTest::keyClick(sg, Qt::Key_Return);  // run 6 replaced by K60; the list is rebuilt
  ASSERT_EQ(testing::code(*rozklad_, 6), "K60");
  // The rebuild after saving the edit leaves no row selected, although the cursor stays on row 6.
  EXPECT_EQ(form_->model().RowSelected, 0);
  child<QToolButton>("btnEdit")->click();
  ASSERT_EQ(boxes_.shown.size(), 1U);
  // The button asks for a row, while ENTER below still edits the run under the cursor.
  EXPECT_EQ(boxes_.shown[0].text, "Proszę zaznaczyć pozycję do edycji.");
  editor_.answers.push_back(makeRun(61));
  QTest::keyClick(sg, Qt::Key_Return);  // the run under the cursor, saved a second time
  // ENTER showed no message.
  EXPECT_EQ(boxes_.shown.size(), 1U);
  ASSERT_EQ(editor_.calls.size(), 2U);
  EXPECT_EQ(editor_.calls[1].code, "K60");
  EXPECT_EQ(testing::code(*rozklad_, 6), "K61");
  QTest::keyClick(sg, Qt::Key_Down);
  // Down moves on from the cursor's row 6, not from the cleared selection.
  EXPECT_EQ(form_->model().RowSelected, 7);

  boxes_.answers.push_back(MessageAnswer::Yes);
  child<QToolButton>("btnKopiuj")->click();  // copies run 7 to position 31 and selects it
  EXPECT_EQ(form_->model().RowSelected, 31);
  QTest::keyClick(sg, Qt::Key_Up);
  // Up goes from the copy at 31 to 30, so the copy really was selected.
  EXPECT_EQ(form_->model().RowSelected, 30);
  QTest::keyClick(sg, Qt::Key_Return);
  EXPECT_EQ(editor_.calls.back().code, "K30");
}

// Tab walks the controls left to right and then the grid, and leaves the grid again; Shift+Tab
// walks back. Neither moves the grid's selected run.
TEST_F(RozkladFormTest, TabWalksTheControlsAndLeavesTheGrid) {
  QTableView* sg = form_->grid();
  QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualRect(sg->model()->index(2, 4)).center());
  ASSERT_EQ(form_->model().RowSelected, 3);
  const std::vector<std::string> order{"btnADD",    "btnEdit", "btnInsert", "btnDel", "btnDelAll",
                                       "btnKopiuj", "cbPeron", "cbKurs",    "cRok",   "btnLoad",
                                       "btnSave",   "btnExit", "sg"};
  const auto focused = [&] {
    QWidget* w = form_->focusWidget();
    return w ? w->objectName().toStdString() : std::string();
  };
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
    // Starting in the grid, the first Tab leaves it for btnADD and the last Tab comes back to the
    // grid.
    sg->setFocus();
    std::vector<std::string> walked;
    for (std::size_t i = 0; i < order.size(); ++i) {
      // The key goes to whichever widget holds the focus at that moment.
      QTest::keyClick(form_->focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                      back ? Qt::ShiftModifier : Qt::NoModifier);
      walked.push_back(focused());
    }
    std::vector<std::string> expected = order;
    if (back) {
      // Backwards the controls come in reverse order, and the walk ends back in the grid, so the
      // grid's place stays last.
      std::reverse(expected.begin(), expected.end() - 1);  // from the grid back to "btnExit" first
    }
    EXPECT_EQ(walked, expected);
    // Focus moving through the grid must not change the selected run.
    EXPECT_EQ(form_->model().RowSelected, 3);
  }
  EXPECT_TRUE(editor_.calls.empty());
}

TEST_F(RozkladFormTest, ImportAndExportAskForTimetableFiles) {
  child<QToolButton>("btnSave")->click();
  child<QToolButton>("btnLoad")->click();
  // No answers are queued, so both dialogs come back cancelled.
  ASSERT_EQ(files_.requests.size(), 2U);
  EXPECT_EQ(files_.requests[0].title, "Eksportuj rozkład jazdy");
  EXPECT_EQ(files_.requests[1].title, "Importuj rozkład jazdy");
  EXPECT_FALSE(files_.requests[0].confirmOverwrite);  // an existing export file is replaced as it is
  for (const auto& r : files_.requests) {
    EXPECT_EQ(r.filter, "Pliki rozkładu (*.zrk)");
    EXPECT_EQ(r.defaultSuffix, "zrk");
  }
  EXPECT_TRUE(boxes_.shown.empty());  // both cancelled: nothing happens
}

TEST_F(RozkladFormTest, ExitClosesTheWindow) {
  child<QToolButton>("btnExit")->click();
  // The exit button hides the window.
  EXPECT_FALSE(form_->isVisible());
}

}  // namespace
}  // namespace pelorin
