// Every window in each state an operator meets it, shown on the platform the run chose (offscreen,
// or a real X server): its size, no control over another or outside the window, none below its
// minimum size hint, every caption and header within its room in the face it is drawn with, and
// every control heard by a screen reader by the label that names it.

#include "support/window_geometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "app/main_form.h"
#include "core/data_files.h"
#include "editors/about_form.h"
#include "editors/calendar.h"
#include "editors/day_schedule.h"
#include "editors/dispatcher_form.h"
#include "editors/message_form.h"
#include "editors/progress_form.h"
#include "editors/rozklad_form.h"
#include "editors/run_editor.h"
#include "platform/clock.h"
#include "platform/qt_handover.h"
#include "prefs/prefs_form.h"
#include "sim_controller.h"
#include "support/accessible_names.h"
#include "support/fake_dialogs.h"
#include "support/loopback_link.h"
#include "support/station_folder.h"
#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::accessibleNameFaults;
using testing::GeometryCheck;
using testing::geometryFaults;
using ::testing::IsEmpty;

// Offscreen unless the run names a platform (the X server run sets QT_QPA_PLATFORM=xcb).
QApplication& app() { return test::testApplication(); }

void settle() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// With PELORIN_GEOMETRY_SHOTS naming a folder, each checked window as the screen shows it, taken
// by its own window id (on an X server a capture of the root shows later windows black).
void shoot(QWidget& window) {
  static int n = 0;
  if (const char* dir = std::getenv("PELORIN_GEOMETRY_SHOTS")) {
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    EXPECT_TRUE(shot.save(
        QStringLiteral("%1/%2-%3.png").arg(QString::fromLocal8Bit(dir)).arg(++n).arg(window.objectName())));
  }
}

// Shows `window` (or lets `open` show it modally), does `act` in it, checks it, then closes it.
void expectWellDrawn(QWidget& window, const GeometryCheck& check, const std::function<void()>& open = {},
                     const std::function<void()>& act = {}) {
  std::vector<std::string> faults{"never shown"};
  std::vector<std::string> unnamed;
  const auto look = [&] {
    settle();
    if (act) act(), settle();
    faults = geometryFaults(window, check);
    unnamed = accessibleNameFaults(window);
    shoot(window);
    EXPECT_EQ(window.accessibleName(), window.windowTitle()) << "the window's accessible name is its caption";
    window.close();
  };
  if (open) {
    QTimer::singleShot(0, &window, look);
    open();
  } else {
    window.show();
    look();
  }
  EXPECT_THAT(faults, IsEmpty());
  EXPECT_THAT(unnamed, IsEmpty());
}

std::unique_ptr<sRozklad> timetable() {
  auto rozklad = std::make_unique<sRozklad>();
  const struct {
    const char *code, *to, *via1, *via2;
    int time, bay, typ;
  } runs[] = {{"NS1", "Krynica-Zdrój", "Nowy Sącz, Grybów", "Tylicz", 7 * 60 + 5, 1, 0},
              {"KR2", "Kraków Główny", "Limanowa, Mszana Dolna", "Myślenice", 8 * 60 + 40, 2, 2},
              {"ZK3", "Zakopane", "Nowy Targ", "Poronin", 10 * 60 + 30, 9, 4}};
  for (const auto& r : runs) {
    srelacja& s = rozklad->slot(++rozklad->relacjacount);
    s.use = true;
    s.playsound = true;
    s.numerkursu.setUtf8(r.code);
    s.text_to.setUtf8(r.to);
    s.przez1.setUtf8(r.via1);
    s.przez2.setUtf8(r.via2);
    s.time = static_cast<std::uint16_t>(r.time);
    s.peron = static_cast<std::uint8_t>(r.bay - 1);
    s.typ = static_cast<std::uint8_t>(r.typ);
    for (auto& y : s.rok) y.fill(1);
  }
  return rozklad;
}

class WindowGeometry : public ::testing::Test {
 protected:
  void SetUp() override { app(); }
  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 0)};
  testing::FakeMessageBoxes boxes_;
  testing::FakeFileDialogs files_;
};

TEST_F(WindowGeometry, MainWindow) {
  const test::TempFolder dir;
  const auto rozklad = timetable();
  ASSERT_TRUE(test::writeStationFolder(
      dir.path(),
      {.settings = "WeatherHost=\n", .timetable = test::StationTimetable::saved(*rozklad), .flash = false}));
  // Nothing listens on port 9 on loopback; nothing is sent elsewhere.
  const StationOptions options = test::loopbackStation(test::stationSettings(dir.path()), 9);
  Station station(clock_, options);
  station.setMessageBoxes(&boxes_);
  TMainForm form(station.mainWindow(), MainFormHooks{.exitQuestion = [] { return true; }});
  expectWellDrawn(form, {});
  form.setWindowTitle(form.windowTitle() + QStringLiteral(" IP:127.0.0.1"));
  EXPECT_EQ(form.accessibleName(), form.windowTitle());
}

TEST_F(WindowGeometry, TimetableWindow) {
  auto rozklad = timetable();
  TFormRozklad form(clock_, boxes_, files_);
  form.openOn(*rozklad);
  const GeometryCheck check{QSize(1021, 570), {}};
  expectWellDrawn(form, check);
  // The status bar's texts, accents over capitals included, as the pointer over a button shows them.
  for (const char* button : {"btnDel", "btnKopiuj", "btnLoad"}) {
    SCOPED_TRACE(button);
    expectWellDrawn(form, check, {}, [&] {
      QEvent enter(QEvent::Enter);
      QCoreApplication::sendEvent(form.findChild<QWidget*>(QString::fromUtf8(button)), &enter);
    });
  }
  // Each sort button as the pointer over its column's header shows it.
  QHeaderView* header = form.grid()->horizontalHeader();
  for (int column : {0, 1, 2, 3, 4, 5, 8}) {
    SCOPED_TRACE(column);
    expectWellDrawn(form, check, {}, [&] {
      QMouseEvent move(
          QEvent::MouseMove, QPointF(header->sectionViewportPosition(column) + 3, 3),
          header->viewport()->mapToGlobal(QPointF(header->sectionViewportPosition(column) + 3, 3)),
          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(header->viewport(), &move);
    });
  }
}

TEST_F(WindowGeometry, RunEditorNewAndEditWithItsDayGrid) {
  TFormEdytorKursu editor(clock_, boxes_);
  const auto rozklad = timetable();
  const struct {
    const char* state;
    std::function<void()> open;
  } states[] = {
      {"new", [&] { (void)editor.DodajKurs(2016, rozklad->slot(1)); }},
      {"edit", [&] { (void)editor.EdytujKurs(2016, rozklad->slot(2)); }},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.state);
    expectWellDrawn(editor, {QSize(476, 626), {}}, s.open);
  }
}

TEST_F(WindowGeometry, DayScheduleWithAndWithoutThePicker) {
  auto h = std::make_unique<sHarmonogram>();
  const char* const destinations[] = {"Krynica-Zdrój", "Wałbrzych", "Świeradów-Zdrój", "Łódź Kaliska"};
  for (const char* cel : destinations) {
    sRelacjaHarmonogram& e = h->Harmo[h->Count++];
    e.RozkladPos = h->Count;
    e.time = static_cast<std::uint16_t>(420 + 15 * h->Count);
    e.cel.setUtf8(cel);
    e.przez1.setUtf8("Nowy Sącz");
    e.used = true;
  }
  TFormHarmonogram form;
  form.setWindowTitle(QStringLiteral("Dzisiejsza tabliczka ze stanowiska 3"));
  const GeometryCheck check{QSize(941, 587), {{QStringLiteral("lbGodz"), QStringLiteral("sg")}}};
  expectWellDrawn(form, check, [&] { (void)form.ShowModals(*h); });
  expectWellDrawn(
      form, check, [&] { (void)form.ShowModals(*h); },
      [&] {
        form.selectCell(2, 2);
        form.sgDblClick(QPoint(170, 300));
        EXPECT_TRUE(form.picker().isVisible());
      });
}

TEST_F(WindowGeometry, Calendar) {
  TFormKalendarz form(nullptr, [] {});
  expectWellDrawn(form, {QSize(800, 673), {}}, [&] { form.ShowModals(2016, 5); });
}

TEST_F(WindowGeometry, Dispatcher) {
  const test::TempFolder dir;
  auto rozklad = timetable();
  AppSettings settings;
  TFormDyspozytor form(*rozklad, settings, boxes_, files_, DispatcherSound{}, ErrorSink{}, nullptr);
  form.MakeLista();
  expectWellDrawn(form, {QSize(1097, 562), {}});
}

TEST_F(WindowGeometry, SmallWindows) {
  TFormProgress progress;
  progress.InitModal(0, 1000, "Test połączenia z wyświetlaczem");
  progress.PosModal(420);
  expectWellDrawn(progress, {QSize(543, 122), {}});

  TFormAbout about(QStringLiteral("Pelorin Transport System"), QStringLiteral("2.0 Linux"));
  expectWellDrawn(about, {QSize(527, 506), {}});

  TFormMessage log;
  expectWellDrawn(log, {QSize(480, 155), {}});
}

// The preferences window with its link on loopback and simulated controllers answering the lamp test.
class PrefsGeometry : public WindowGeometry {
 protected:
  static constexpr std::array<const char*, 3> kAddresses{"127.0.0.94", "127.0.0.95", "127.0.0.96"};
  void SetUp() override {
    app();
    sims_ = test::startControllers(*leds_, kAddresses, test::HallDisplays::FirstTwo);
    ASSERT_EQ(sims_.size(), 3u);
    link_ = std::make_unique<DisplayLink>(*leds_, handover_, clock_, pump(), test::loopbackLink(sims_));
    ASSERT_TRUE(test::startLinkWithReplies(*link_, sims_));
    PrefsContext context{*link_, *leds_, settings_, progress_, boxes_, files_, pump()};
    context.runOpenRegistry = [](bool on) { return on; };
    form_ = std::make_unique<TFormPrefs>(context);
  }
  void TearDown() override {
    form_.reset();
    handover_.shutDown();
    link_.reset();
  }
  static EventPump pump() {
    return EventPump{[] { QCoreApplication::processEvents(); }, [] { std::this_thread::sleep_for(100us); }};
  }
  void lampTest() {
    form_->findChild<QPushButton*>(QStringLiteral("sLED1"))->pressed();
    auto* levels = form_->findChild<QGroupBox*>(QStringLiteral("gbPoziomyJasnosci"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && levels->isHidden())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(levels->isHidden());
  }
  void advanced() { form_->findChild<QPushButton*>(QStringLiteral("btnAdvanced"))->click(); }

  std::unique_ptr<LedBuffers> leds_ = std::make_unique<LedBuffers>();
  QtWindowThreadHandover handover_;
  std::vector<std::unique_ptr<sim::SimController>> sims_;
  std::unique_ptr<DisplayLink> link_;
  AppSettings settings_;
  testing::FakeProgressWindow progress_;
  std::unique_ptr<TFormPrefs> form_;
};

// The two widths are the window's; its height may grow with what it shows. The window is opened
// as the main window opens it.
TEST_F(PrefsGeometry, Narrow) {
  expectWellDrawn(*form_, {QSize(widthshort, -1), {}}, [&] { form_->ShowModals(); });
}

TEST_F(PrefsGeometry, Wide) {
  expectWellDrawn(
      *form_, {QSize(widthWide, -1), {}}, [&] { form_->ShowModals(); }, [&] { advanced(); });
}

TEST_F(PrefsGeometry, WideWithTheBrightnessGroupAfterALampTest) {
  expectWellDrawn(
      *form_, {QSize(widthWide, -1), {}}, [&] { form_->ShowModals(); },
      [&] {
        lampTest();
        advanced();
      });
}

TEST_F(PrefsGeometry, NarrowWithTheBrightnessGroupAfterALampTest) {
  expectWellDrawn(
      *form_, {QSize(widthshort, -1), {}}, [&] { form_->ShowModals(); }, [&] { lampTest(); });
}

}  // namespace
}  // namespace pelorin
