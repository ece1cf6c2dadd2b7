// The main window's menus, the previews' pop-up, the topmost band around modal windows, and what
// follows the timetable and dispatcher windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_form.h"
#include "core/data_files.h"
#include "platform/open_files.h"
#include "support/connection_holder.h"
#include "support/fake_dialogs.h"
#include "support/station_folder.h"
#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QApplication& app() { return test::testApplication(); }

using test::pumpUntil;

// A run of bay `bay` that goes every day.
srelacja run(const char* code, int bay) {
  srelacja r{};
  r.use = true;
  r.numerkursu.setUtf8(code);
  r.time = 10 * 60 + 30;
  r.peron = static_cast<std::uint8_t>(bay - 1);
  for (auto& y : r.rok) y.fill(static_cast<std::uint8_t>(bay));
  return r;
}

class MainFormMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    auto rozklad = std::make_unique<sRozklad>();
    rozklad->slot(1) = run("R1", 2);
    rozklad->relacjacount = 1;
    ASSERT_TRUE(test::writeStationFolder(
        dir_.path(), {.settings = "WeatherHost=\n", .timetable = test::StationTimetable::saved(*rozklad)}));
    // The discard port on loopback: nothing listens, nothing is sent elsewhere.
    StationOptions options = test::loopbackStation(test::stationSettings(dir_.path()), 9);
    options.internetCheck = [] { return false; };
    StationHooks stationHooks;
    stationHooks.saveFailed = [this](const fs::path& nazwa, const FileResult&) {
      saveFailures_.push_back(nazwa);
    };
    stationHooks.errorLogSink = [this](const QString& line) { sunk_ << line; };
    station_ = std::make_unique<Station>(clock_, options, std::move(stationHooks));
    station_->setMessageBoxes(&boxes_);
    form_ = std::make_unique<TMainForm>(station_->mainWindow(), hooks());
    station_->start();
    form_->show();
  }
  void TearDown() override {
    form_->close();
    form_.reset();
    station_.reset();
  }
  // The windows the menus open, each as the test sets it in open_ (unset: nothing opens).
  virtual MainFormHooks hooks() {
    MainFormHooks h;
    h.openDaySchedule = [this](int nrLED) { call(open_.daySchedule, nrLED); };
    h.openCalendar = [this](int year, int month) { call(open_.calendar, year, month); };
    h.openPreferences = [this] { call(open_.preferences); };
    h.openTimetable = [this](sRozklad& working) { call(open_.timetable, working); };
    h.openDispatcher = [this] { call(open_.dispatcher); };
    h.openAbout = [this] { call(open_.about); };
    h.exitQuestion = [] { return true; };
    return h;
  }
  template <typename F, typename... Args>
  static void call(const F& f, Args&&... args) {
    if (f) f(std::forward<Args>(args)...);
  }
  [[nodiscard]] fs::path data() const { return dir_.path() / "data"; }
  QAction* action(const char* name) {
    auto* a = form_->findChild<QAction*>(QString::fromUtf8(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // Whether the window is in the topmost band, and its geometry.
  [[nodiscard]] bool topmost() const { return form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

  test::TempFolder dir_;
  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 0)};
  testing::FakeMessageBoxes boxes_;
  struct {
    std::function<void(int nrLED)> daySchedule;
    std::function<void(int year, int month)> calendar;
    std::function<void()> preferences;
    std::function<void(sRozklad& working)> timetable;
    std::function<void()> dispatcher;
    std::function<void()> about;
  } open_;
  std::vector<fs::path> saveFailures_;  // timetable saves that failed, as the station reported them
  QStringList sunk_;                    // the error log's lines as they went out
  std::unique_ptr<Station> station_;
  std::unique_ptr<TMainForm> form_;
};

// A main window given no calendar and no preferences window.
class MainFormWithoutSomeWindowsTest : public MainFormMenusTest {
 protected:
  MainFormHooks hooks() override {
    MainFormHooks h = MainFormMenusTest::hooks();
    h.openCalendar = {};
    h.openPreferences = {};
    return h;
  }
};

TEST_F(MainFormWithoutSomeWindowsTest, MenusHoldTheirItemsAndWindowsNotSetAreDisabled) {
  QMenuBar* bar = form_->menuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isNativeMenuBar());
  QStringList titles;
  for (QAction* a : bar->actions()) titles << a->text();
  EXPECT_EQ(titles,
            (QStringList{QStringLiteral("Rozkład jazdy"), QStringLiteral("Opcje"), QStringLiteral("Autor")}));
  for (int n = 1; n <= 11; ++n) {
    QAction* a = action(QStringLiteral("Stanowisko%1").arg(n).toUtf8().constData());
    EXPECT_EQ(a->text(), QStringLiteral("Stanowisko %1").arg(n));
    EXPECT_EQ(a->isVisible(), n <= 9) << n;
  }
  form_->findChild<QMenu*>(QStringLiteral("Opcje"))->popup({0, 0});  // updates the items as it opens
  for (const auto& [name, enabled] : {std::pair{"Kalendarz", false}, std::pair{"Preferencje", false},
                                      std::pair{"Dyspozytor", true}, std::pair{"EdytorKursow", true}})
    EXPECT_EQ(action(name)->isEnabled(), enabled) << name;
  form_->findChild<QMenu*>(QStringLiteral("Opcje"))->hide();
}

TEST_F(MainFormMenusTest, ModalWindowsOpenOutOfTheTopmostBandAndItReturnsAfter) {
  ASSERT_TRUE(topmost());
  const QRect before = form_->geometry();
  std::vector<std::string> opened;
  std::vector<bool> topmostWhileOpen;
  const auto note = [&](std::string what) {
    opened.push_back(std::move(what));
    topmostWhileOpen.push_back(topmost());
  };
  open_.daySchedule = [&](int n) { note("day " + std::to_string(n)); };
  open_.calendar = [&](int y, int m) { note("calendar " + std::to_string(y) + "-" + std::to_string(m)); };
  open_.about = [&] { note("about"); };
  open_.dispatcher = [&] { note("dispatcher"); };
  open_.preferences = [&] { note("preferences"); };
  open_.timetable = [&](sRozklad&) { note("timetable"); };
  form_->updateMenus();

  for (const char* name :
       {"Stanowisko4", "Kalendarz", "Informacja", "Dyspozytor", "Preferencje", "EdytorKursow"}) {
    action(name)->trigger();
    EXPECT_TRUE(topmost()) << name;
    EXPECT_EQ(form_->geometry(), before) << name;
  }
  form_->previewMenu(11)->actions().at(0)->trigger();  // "Pokaż/edytuj dzisiejszy rozkład" on a hall
  EXPECT_EQ(opened, (std::vector<std::string>{"day 4", "calendar 2016-5", "about", "dispatcher",
                                              "preferences", "timetable", "day 11"}));
  EXPECT_EQ(topmostWhileOpen, std::vector<bool>(opened.size(), false));
  EXPECT_TRUE(topmost());
}

// A window that fails as a menu or the pop-up opens it: said once in the error log however often
// it is chosen, no box, and the main window stays in the topmost band.
TEST_F(MainFormMenusTest, AWindowFailingToOpenIsSaidOnceInTheErrorLog) {
  const auto fail = [](const char* what) { throw std::runtime_error(what); };
  open_.about = [&] { fail("about window gone"); };
  open_.calendar = [&](int, int) { fail("calendar gone"); };
  open_.daySchedule = [&](int) { fail("day schedule gone"); };
  struct Case {
    const char* action;
    int previewTag;  // 0: a menu item; else the pop-up opened on that preview
    const char* line;
  };
  const Case cases[] = {
      {"Informacja", 0, "Błąd w kroku \"menu\": about window gone"},
      {"Kalendarz", 0, "Błąd w kroku \"menu\": calendar gone"},
      {"pmPokazEdytuj", 4, "Błąd w kroku \"day schedule\": day schedule gone"},
  };
  for (int round = 0; round < 3; ++round)
    for (const Case& c : cases) {
      if (c.previewTag != 0) form_->previewMenu(c.previewTag);
      action(c.action)->trigger();
      EXPECT_TRUE(topmost()) << c.action;
    }
  for (const Case& c : cases) EXPECT_EQ(station_->errorLog().count(QString::fromUtf8(c.line)), 1) << c.line;
  EXPECT_EQ(station_->errorLog().size(), std::size(cases))
      << station_->errorLog().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(sunk_, station_->errorLog());
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainFormMenusTest, PopUpDisplayItemsChangeNothing) {
  QMenu* menu = form_->previewMenu(4);
  QStringList texts;
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator()) texts << a->text();
  }
  EXPECT_EQ(texts,
            (QStringList{QStringLiteral("Pokaż/edytuj dzisiejszy rozkład"),
                         QStringLiteral("Edytuj ogólny rozkład"), QStringLiteral("Nic nie wyświetlaj"),
                         QStringLiteral("Wyświetl najbliższy kurs"), QStringLiteral("Wyświetl Czas"),
                         QStringLiteral("Wyświetl datę i czas"), QStringLiteral("Wyświetl dane pogodowe")}));
  auto* combo = form_->findChild<QComboBox*>(QStringLiteral("ccPeron4"));
  combo->setCurrentIndex(3);  // "Pogoda"
  int opened = 0;
  open_.daySchedule = [&](int) { ++opened; };
  open_.timetable = [&](sRozklad&) { ++opened; };
  for (int tag : {4, 10}) {
    for (const char* name : {"pmNic", "pmNajblizszy", "pmCzas", "pmDataCzas", "pmPogoda"}) {
      SCOPED_TRACE(std::string(name) + " on " + std::to_string(tag));
      form_->previewMenu(tag);
      action(name)->trigger();
      EXPECT_EQ(combo->currentIndex(), 3);
      for (int bay = 1; bay <= 9; ++bay)
        EXPECT_EQ(station_->mainWindow().buffers().LEDS[bay].ShowType, bay == 4 ? 3 : 0) << bay;
    }
  }
  EXPECT_EQ(opened, 0);
}

// The pixels of a preview, as colours 0x00RRGGBB, and how often each occurs.
std::map<QRgb, int> previewColours(TMainForm& form, const char* preview) {
  std::map<QRgb, int> colours;
  auto* widget = form.findChild<PreviewLabel*>(QString::fromUtf8(preview));
  EXPECT_NE(widget, nullptr) << preview;
  if (widget == nullptr) return colours;
  const QImage image = widget->image();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++colours[image.pixel(x, y) & 0xFFFFFF];
  return colours;
}

TEST_F(MainFormMenusTest, PreviewsTakeNewColoursAtTheNextRedrawAlsoWhenTheirPixelsStayTheSame) {
  // Bay 2 shows its two running runs (the fonts are blank: the line between them is lit), bay 1
  // a blank page.
  sRozklad& working = station_->mainWindow().beginTimetableEdit();
  working.slot(2) = run("R2", 2);
  working.relacjacount = 2;
  station_->mainWindow().endTimetableEdit();
  const auto keys = [](const std::map<QRgb, int>& m) {
    std::vector<QRgb> k;
    for (const auto& [colour, count] : m) k.push_back(colour);
    return k;
  };
  EXPECT_EQ(keys(previewColours(*form_, "iLED2")), (std::vector<QRgb>{0x000000, 0xFF0000}));
  EXPECT_EQ(keys(previewColours(*form_, "iLED1")), (std::vector<QRgb>{0x000000}));
  const std::map<QRgb, int> before = previewColours(*form_, "iLED2");

  // "Napisy" green and "Tło" white, as the preferences window leaves them (0x00BBGGRR).
  station_->preferences().colours = PreviewColours{.LEDPen = 0x00FF00, .LEDBack = 0xFFFFFF};
  station_->mainWindow().beginTimetableEdit();
  station_->mainWindow().endTimetableEdit();  // redraws every board, the same pixels as before
  const std::map<QRgb, int> after = previewColours(*form_, "iLED2");
  ASSERT_EQ(keys(after), (std::vector<QRgb>{0x00FF00, 0xFFFFFF}));
  EXPECT_EQ(after.at(0x00FF00), before.at(0xFF0000));
  EXPECT_EQ(keys(previewColours(*form_, "iLED1")), (std::vector<QRgb>{0xFFFFFF}));
}

// Counts the paint events a widget gets.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(MainFormMenusTest, APreviewIsRepaintedOnlyWhenItsPixelsOrColoursChange) {
  auto* preview = form_->findChild<PreviewLabel*>(QStringLiteral("iLED2"));
  ASSERT_NE(preview, nullptr);
  // On an X server the window system paints the window too: only once it is through with it does
  // every paint below come from a redraw.
  ASSERT_TRUE(test::showAndWaitUntilDrawn(*form_));
  const auto redrawAll = [&] {
    station_->mainWindow().beginTimetableEdit();
    station_->mainWindow().endTimetableEdit();  // redraws every board
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  };
  redrawAll();
  const auto* counter = new PaintCounter(preview);  // owned by the preview
  redrawAll();
  EXPECT_EQ(counter->paints, 0);  // the same pixels in the same colours

  station_->preferences().colours.LEDBack = 0x00FF00;
  redrawAll();
  EXPECT_GT(counter->paints, 0);
  EXPECT_EQ(previewColours(*form_, "iLED2").count(0x00FF00), 1U);
}

// A hall display's screen: a pattern that differs from row to row and column to column, moved
// `shift` rows up within the top `band` rows (a scrolling display), with `line` lit below.
using HallLeds = std::array<std::array<std::uint8_t, cLEDBIGY>, LEDBIGX>;
HallLeds hallLeds(int shift, std::size_t band, int line) {
  HallLeds s{};
  for (std::size_t x = 0; x < LEDBIGX; ++x)
    for (std::size_t y = 0; y < band; ++y)
      s[x][y] = ((x * 7 + (y + static_cast<std::size_t>(shift)) * 13) % 5 == 0) ? 1 : 0;
  for (std::size_t x = 0; x < LEDBIGX; ++x) s[x][static_cast<std::size_t>(line)] = 1;
  return s;
}

TEST(PreviewLabelTest, AScrolledDisplayShowsWhatAFreshPictureOfItShows) {
  app();
  constexpr std::size_t band = iLEDBIGY + 1;
  const PreviewColours red{.LEDPen = 0x0000FF, .LEDBack = 0x000000};
  const PreviewColours green{.LEDPen = 0x00FF00, .LEDBack = 0x101010};
  struct Case {
    const char* name;
    int shift;  // rows the band moved up
    int line;   // the lit row below the band
    PreviewColours colours;
  };
  for (const Case& c : {Case{"one row up", 1, 120, red}, Case{"one row up, line moved", 1, 122, red},
                        Case{"one row up, new colours", 1, 120, green}, Case{"two rows up", 2, 120, red},
                        Case{"one row down", -1, 120, red}}) {
    SCOPED_TRACE(c.name);
    QWidget window;
    PreviewLabel shown(10, &window), fresh(11, &window);
    shown.setFixedSize(2 * LEDBIGX, 2 * cLEDBIGY);
    window.show();
    shown.showLeds(hallLeds(0, band, 120), red, band);
    const HallLeds next = hallLeds(c.shift, band, c.line);
    shown.showLeds(next, c.colours, band);
    fresh.showLeds(next, c.colours, band);
    EXPECT_EQ(shown.image(), fresh.image());
  }
}

TEST(PreviewLabelTest, ADisplayScrollingRoundItsWholeBandPaintsWhatAFreshPictureOfItPaints) {
  app();
  constexpr std::size_t band = iLEDBIGY + 1;
  const PreviewColours red{.LEDPen = 0x0000FF, .LEDBack = 0x000000};
  QWidget window;
  PreviewLabel shown(10, &window), fresh(11, &window);
  for (PreviewLabel* p : {&shown, &fresh}) p->setFixedSize(2 * LEDBIGX, 2 * cLEDBIGY);
  window.show();
  const QRect whole(0, 0, 2 * LEDBIGX, 2 * cLEDBIGY);
  for (int step = 0; step <= static_cast<int>(band) + 3; ++step) {
    const HallLeds leds = hallLeds(step, band, step % 2 == 0 ? 120 : 122);
    shown.showLeds(leds, red, band);
    if (step % 10 != 3 && step < static_cast<int>(band)) continue;
    SCOPED_TRACE(step);
    fresh.showLeds(leds, red, band);
    EXPECT_EQ(shown.image(), fresh.image());
    // Painted whole, and in parts that cut the band anywhere (the ring's seam among them).
    for (const QRect part : {whole, QRect(10, 0, 60, 2 * step % (2 * static_cast<int>(band))),
                             QRect(0, 2 * step % 200, 256, 57), QRect(5, 200, 100, 56)}) {
      EXPECT_EQ(shown.grab(part).toImage(), fresh.grab(part).toImage())
          << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
    }
  }
}

TEST_F(MainFormMenusTest, AfterTheTimetableWindowTheWorkingCopyIsTakenSavedAndScheduled) {
  bool sameAsLive = true;
  open_.timetable = [&](sRozklad& working) {
    sameAsLive = &working == &station_->dispatcher().timetable;
    // Meanwhile the boards still use the timetable as it was.
    working.slot(2) = run("R2", 5);
    working.relacjacount = 2;
    EXPECT_EQ(station_->dispatcher().timetable.relacjacount, 1);
  };
  form_->updateMenus();
  action("EdytorKursow")->trigger();
  EXPECT_FALSE(sameAsLive);
  EXPECT_EQ(station_->dispatcher().timetable.relacjacount, 2);
  EXPECT_EQ(station_->todaySchedules().slot(5)->Count, 1);  // rebuilt
  station_->waitForSaves();
  auto saved = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(data() / "Rozklad.ZBR", *saved).ok());
  EXPECT_EQ(saved->relacjacount, 2);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(saveFailures_.empty());
}

TEST_F(MainFormMenusTest, AFailedSaveIsReportedAndTheSchedulesAreStillRebuilt) {
  fs::remove(data() / "Rozklad.ZBR");
  fs::create_directory(data() / "Rozklad.ZBR");  // CI runs as root: a folder in the way fails the save
  open_.timetable = [&](sRozklad& working) { working.slot(1) = run("R1", 7); };
  form_->updateMenus();
  action("EdytorKursow")->trigger();
  EXPECT_EQ(station_->todaySchedules().slot(7)->Count, 1);
  station_->waitForSaves();
  pumpUntil([&] { return !saveFailures_.empty(); });
  EXPECT_EQ(saveFailures_, std::vector<fs::path>{data() / "Rozklad.ZBR"});
  EXPECT_EQ(std::distance(fs::directory_iterator(data()), fs::directory_iterator()), 2);  // no temporary left

  // After the dispatcher: saved again, now that the way is clear; nothing rebuilt.
  fs::remove(data() / "Rozklad.ZBR");
  open_.dispatcher = [] {};
  form_->updateMenus();
  action("Dyspozytor")->trigger();
  station_->waitForSaves();
  auto saved = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(data() / "Rozklad.ZBR", *saved).ok());
  EXPECT_EQ(saved->slot(1).peron, 6);
}

TEST_F(MainFormMenusTest, SettingsThatCannotBeWrittenAtTheCloseGoToTheErrorLog) {
  // CI runs as root: a file in the settings folder's place fails the write.
  const fs::path folder = dir_.path() / "settings";
  fs::rename(folder, dir_.path() / "settings.moved");
  std::ofstream(folder) << "in the way";
  form_->close();
  EXPECT_TRUE(station_->settingsUnsaved());
  const QString expected =
      QStringLiteral(
          "Nie potrafię zapisać pliku ustawień %1 (%2). Zmiany ustawień z tej pracy programu nie "
          "zostały zapisane.")
          .arg(QString::fromStdString((folder / "PelorinZBR.ini").string()),
               QString::fromLocal8Bit(std::strerror(ENOTDIR)));
  EXPECT_EQ(station_->errorLog(), QStringList{expected});
  EXPECT_EQ(sunk_, QStringList{expected});
  fs::remove(folder);
  fs::rename(dir_.path() / "settings.moved", folder);
}

// The window made under a low open-file limit, as on a machine whose hard limit is a few hundred.
class LowOpenFileLimitTest : public MainFormMenusTest {
 protected:
  static constexpr rlim_t kLimit = 256;
  void SetUp() override {
    ASSERT_TRUE(limit_.ok());
    MainFormMenusTest::SetUp();
  }
  test::LoweredOpenFileLimit limit_{kLimit};
};

TEST_F(LowOpenFileLimitTest, TheStatusPageAtItsCapLeavesRoomForTheSavesAndDoesNotSpin) {
  // More peers than the process has descriptors, each asking for the page and holding on.
  const int peersWanted = static_cast<int>(kLimit) + 100;
  test::ConnectionHolder peers(station_->statusPort(), peersWanted, "GET / HTTP/1.1\r\n\r\n");
  ASSERT_EQ(peers.connect(), peersWanted);
  std::this_thread::sleep_for(300ms);
  const double cpu = test::processCpuSeconds();
  std::this_thread::sleep_for(1s);
  EXPECT_LT(test::processCpuSeconds() - cpu, 0.25);  // no thread retrying a failing call

  open_.timetable = [&](sRozklad& working) {
    working.slot(2) = run("R2", 5);
    working.relacjacount = 2;
  };
  form_->updateMenus();
  action("EdytorKursow")->trigger();
  station_->waitForSaves();
  QCoreApplication::processEvents();
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text;
  EXPECT_TRUE(saveFailures_.empty());
  auto saved = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(data() / "Rozklad.ZBR", *saved).ok());
  EXPECT_EQ(saved->relacjacount, 2);

  form_->close();
  EXPECT_FALSE(station_->settingsUnsaved());
  EXPECT_TRUE(station_->errorLog().isEmpty()) << station_->errorLog().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace pelorin
