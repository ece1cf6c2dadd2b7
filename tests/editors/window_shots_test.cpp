// Pictures of the editors' windows for the README, at a fixed clock on small data. Written only
// when PELORIN_WINDOW_SHOTS names a folder; otherwise each window is still rendered once.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <cstdlib>
#include <memory>

#include "editors/calendar.h"
#include "editors/day_grid.h"
#include "editors/day_schedule.h"
#include "editors/run_editor.h"
#include "qt_window_fixture.h"
#include "support/fake_dialogs.h"

namespace pelorin {
namespace {

using testing::app;
using testing::whenShown;

// grab() renders the widget even when no folder is set, so every window is still drawn and checked
// as non-null. A failed save fails the test.
void shoot(QWidget& w, const char* file) {
  const QPixmap shot = w.grab();
  EXPECT_FALSE(shot.isNull()) << file;
  if (const char* dir = std::getenv("PELORIN_WINDOW_SHOTS")) {
    EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromLatin1(file))) << file;
  }
}

// app() is called first, so the application object exists before any widget is built.
TEST(WindowShots, EditorsWindows) {
  app();
  ManualClock clock(fromCivil(2016, 2, 1, 8, 30));
  testing::FakeMessageBoxes boxes;

  TFormEdytorKursu editor(clock, boxes);
  auto run = std::make_unique<srelacja>();
  run->use = true;
  run->time = 7 * 60 + 5;
  run->peron = 2;
  run->text_from.setUtf8("Nowy Sącz");
  run->przez1.setUtf8("Limanowa, Mszana Dolna");
  run->text_to.setUtf8("Kraków");
  run->uwagi.setUtf8("Kurs sezonowy");
  run->cbPon = run->cbWt = run->cbSr = run->cbCz = run->cbPt = run->cbSzkola = run->cbFerieA = true;
  run->rok_user_bool[2][32] = true, run->rok_user[2][32] = 7;
  // The callback is registered before EdytujKurs opens the editor and runs once the window is on
  // screen. It scrolls to row 30 and takes the picture.
  whenShown(editor, [&] {
    editor.grid().scrollTo(editor.grid().model()->index(30, 0), QAbstractItemView::PositionAtTop);
    shoot(editor, "run-editor.png");
  });
  (void)editor.EdytujKurs(2016, *run);

  TFormHarmonogram harmonogram;
  harmonogram.setWindowTitle(QStringLiteral("Dzisiejsza tabliczka ze stanowiska 3"));
  auto h = std::make_unique<sHarmonogram>();
  const struct {
    int time;
    const char *cel, *przez1, *przez2;
    int typ;
    bool used;
  } runs[] = {{425, "Kraków", "Limanowa", "Mszana Dolna", 0, true},
              {440, "Zakopane", "Nowy Targ", "", 2, true},
              {475, "Tarnów", "Gródek", "Zbyszyce", 1, false},
              {505, "Krynica-Zdrój", "Grybów", "", 3, true},
              {530, "Chełmiec", "", "", 4, true}};
  // Each entry is appended at index Count, and RozkladPos is set after the increment, so the five
  // entries get positions 1..5.
  for (const auto& r : runs) {
    sRelacjaHarmonogram& e = h->Harmo[h->Count++];
    e.RozkladPos = h->Count;
    e.time = static_cast<std::uint16_t>(r.time);
    e.cel.setUtf8(r.cel);
    e.przez1.setUtf8(r.przez1);
    e.przez2.setUtf8(r.przez2);
    e.typ = static_cast<std::uint8_t>(r.typ);
    e.used = r.used;
  }
  // A cell is selected and double-clicked before the picture is taken.
  whenShown(harmonogram, [&] {
    harmonogram.selectCell(2, 2);
    harmonogram.sgDblClick(QPoint(170, 300));
    shoot(harmonogram, "day-schedule.png");
  });
  (void)harmonogram.ShowModals(*h);

  // The calendar is opened at 2016, 5, with an empty callback.
  TFormKalendarz kalendarz(nullptr, [] {});
  whenShown(kalendarz, [&] { shoot(kalendarz, "calendar.png"); });
  kalendarz.ShowModals(2016, 5);
}

}  // namespace
}  // namespace pelorin
