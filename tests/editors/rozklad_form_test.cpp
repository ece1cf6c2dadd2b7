// The timetable window offscreen: its controls, texts, drawing and the grid's keys and clicks.

#include "editors/rozklad_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "qt_window_fixture.h"
#include "editors/timetable_fixture.h"
#include "support/fake_dialogs.h"

namespace pelorin {
namespace {

using testing::FakeFileDialogs;
using testing::FakeMessageBoxes;
using testing::makeRozklad;
using testing::makeRun;
using testing::ScriptedRunEditing;

class RozkladFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::app();
    form_ = std::make_unique<TFormRozklad>(clock_, boxes_, files_);
    form_->setRunEditing(&editor_);
    rozklad_ = makeRozklad(30);
    form_->openOn(*rozklad_);
    form_->show();
    QCoreApplication::processEvents();
  }
  template <typename T>
  T* child(const char* name) {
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

TEST_F(RozkladFormTest, ControlsCarryTheirTooltipsAndStatusTexts) {
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Edytor rozkładu jazdy"));
  EXPECT_EQ(form_->size(), QSize(1021, 570));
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
    QTest::mouseMove(w, QPoint(5, 5));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(w, &enter);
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
  EXPECT_EQ(cbPeron->itemText(9), QStringLiteral("Peron 9"));
  EXPECT_EQ(cbKurs->count(), 12);
  EXPECT_EQ(cbKurs->currentIndex(), -1);
  EXPECT_EQ(cbKurs->placeholderText(), QStringLiteral("Wszystkie"));
  EXPECT_EQ(cbKurs->itemText(11), QStringLiteral("Ręcznie zmodyfikowane"));
  rozklad_->slot(2).rok[2].fill(4);
  cbPeron->setCurrentIndex(4);
  EXPECT_EQ(form_->grid()->model()->rowCount(), 1);
  EXPECT_EQ(form_->grid()->model()->index(0, 1).data().toString(), QStringLiteral("K2"));
}

TEST_F(RozkladFormTest, RunCellsAreDrawnInTheTypeColourAndTheSelectedRowIsBoldOnLight) {
  rozklad_->slot(1).typ = 3;  // express: 0x0000F0 (red)
  rozklad_->slot(1).numerkursu.setUtf8("WWWWWWW");
  rozklad_->slot(2).typ = 9;  // no colour of its own: black
  rozklad_->slot(2).numerkursu.setUtf8("WWWWWWW");
  form_->model().CreateSG();
  form_->model().sgSelectCell(1, 1);
  form_->grid()->viewport()->repaint();
  const QImage shot = form_->grid()->viewport()->grab().toImage();
  const QRect cell1 = form_->grid()->visualRect(form_->grid()->model()->index(0, 1));
  const QRect cell2 = form_->grid()->visualRect(form_->grid()->model()->index(1, 1));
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
  EXPECT_LE(std::abs(corner.red() - light.red()) + std::abs(corner.green() - light.green()) +
                std::abs(corner.blue() - light.blue()),
            6)
      << corner.name().toStdString() << " " << light.name().toStdString();
  EXPECT_GT(count(cell2, [](QColor c) { return c.red() < 0x40 && c.green() < 0x40 && c.blue() < 0x40; }), 10);
  // Bold: the same text takes more ink in the selected row.
  const QColor base = form_->grid()->palette().color(QPalette::Base);
  EXPECT_GT(count(cell1, [&](QColor c) { return c != light; }),
            count(cell2, [&](QColor c) { return c != base; }) * 11 / 10);
}

TEST_F(RozkladFormTest, SortButtonsShowOverTheirHeaderCellOnlyAndSort) {
  QHeaderView* header = form_->grid()->horizontalHeader();
  auto* rbNazwa = child<QRadioButton>("rbNazwa");
  auto* rbLP = child<QRadioButton>("rbLP");
  EXPECT_TRUE(rbLP->isChecked());
  EXPECT_FALSE(rbNazwa->isVisible());
  QTest::mouseMove(header->viewport(), QPoint(header->sectionViewportPosition(1) + 5, 5));
  EXPECT_TRUE(rbNazwa->isVisible());
  EXPECT_FALSE(rbLP->isVisible());
  QTest::mouseMove(header->viewport(),
                   QPoint(header->sectionViewportPosition(6) + 5, 5));  // "Przez (1)": none
  for (const char* name : {"rbLP", "rbNazwa", "rbGodz", "rbPeron", "rbZ", "rbDo", "rbUwagi"})
    EXPECT_FALSE(child<QRadioButton>(name)->isVisible()) << name;
  QTest::mouseMove(header->viewport(), QPoint(header->sectionViewportPosition(1) + 5, 5));
  QTest::mouseMove(form_->grid()->viewport(), QPoint(50, 50));
  EXPECT_FALSE(rbNazwa->isVisible());
  EXPECT_EQ(rbNazwa->toolTip(), QStringLiteral("Sortuj po nazwie kursu"));

  rozklad_->slot(30).numerkursu.setUtf8("A");
  rbNazwa->click();
  EXPECT_EQ(testing::code(*rozklad_, 1), "A");
  EXPECT_EQ(form_->grid()->model()->index(0, 1).data().toString(), QStringLiteral("A"));
}

TEST_F(RozkladFormTest, EnterAndDoubleClickEditTheSelectedRun) {
  QTableView* sg = form_->grid();
  QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualRect(sg->model()->index(2, 4)).center());
  EXPECT_EQ(form_->model().RowSelected, 3);
  EXPECT_EQ(form_->model().ColSelected, 4);
  QTest::keyClick(sg, Qt::Key_Return);
  ASSERT_EQ(editor_.calls.size(), 1U);
  EXPECT_EQ(editor_.calls[0].code, "K3");
  const QPoint cell = sg->visualRect(sg->model()->index(4, 2)).center();
  QTest::mousePress(sg->viewport(), Qt::LeftButton, {}, cell);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, cell, sg->viewport()->mapToGlobal(cell), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(sg->viewport(), &dbl);
  ASSERT_EQ(editor_.calls.size(), 2U) << form_->model().RowSelected << "," << form_->model().ColSelected;
  EXPECT_EQ(editor_.calls[1].code, "K5");
}

TEST_F(RozkladFormTest, ImportAndExportAskForTimetableFiles) {
  child<QToolButton>("btnSave")->click();
  child<QToolButton>("btnLoad")->click();
  ASSERT_EQ(files_.requests.size(), 2U);
  EXPECT_EQ(files_.requests[0].title, "Eksportuj rozkład jazdy");
  EXPECT_EQ(files_.requests[1].title, "Importuj rozkład jazdy");
  for (const auto& r : files_.requests) {
    EXPECT_EQ(r.filter, "Pliki rozkładu (*.zrk)");
    EXPECT_EQ(r.defaultSuffix, "zrk");
  }
  EXPECT_TRUE(boxes_.shown.empty());  // both cancelled: nothing happens
}

TEST_F(RozkladFormTest, ExitClosesTheWindow) {
  child<QToolButton>("btnExit")->click();
  EXPECT_FALSE(form_->isVisible());
}

}  // namespace
}  // namespace pelorin
