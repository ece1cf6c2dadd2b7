// The program's composition as the entry point builds it: each menu item opens its
// window, "Przygotowanie " asks for a file only while "Sygnatura" holds the service code, the
// upgrade buttons reach the upgrade actions (asked against a simulated controller), and a lamp
// test started in the open preferences window can be cancelled from its progress window.

#include "app/program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "app/program_options.h"
#include "platform/ini_file.h"
#include "sim_controller.h"
#include "support/fake_dialogs.h"
#include "support/station_folder.h"
#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

void app() { test::testApplication(); }

// Closes the next modal window once it shows and tells which it was (nothing after 5 s).
class ModalCloser {
 public:
  ModalCloser() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        seen_ = w;
        timer_.stop();
        w->close();
      } else if (clock_.elapsed() > 5000) {
        timer_.stop();
      }
    });
    clock_.start();
    timer_.start();
  }
  [[nodiscard]] QWidget* seen() const { return seen_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  QWidget* seen_ = nullptr;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    static constexpr const char* kAddresses[] = {"127.0.0.50", "127.0.0.51", "127.0.0.52"};
    sims_ = sim::SimController::startOnOnePort(kAddresses);
    ASSERT_EQ(sims_.size(), 3U);
    ASSERT_TRUE(test::writeStationFolder(dir_.path(), {.settings = "WeatherHost=\nServiceCode=SERWISX\n"}));

    ProgramOptions options = test::programOptions(dir_.path(), sims_.front()->port(), boxes_, files_);
    options.exitQuestion = [] { return true; };
    program_ = std::make_unique<Program>(clock_, options);
    program_->start();
    for (auto& sim : sims_) sim->setReplyPort(program_->station().replyPort());
    program_->form().show();
  }
  void TearDown() override {
    program_->form().close();
    program_.reset();
  }
  QAction* action(const char* name) {
    auto* a = program_->form().findChild<QAction*>(QString::fromUtf8(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  template <typename T>
  T* control(QWidget& window, const char* name) {
    auto* c = window.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  test::TempFolder dir_;
  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 0)};
  std::vector<std::unique_ptr<sim::SimController>> sims_;
  testing::FakeMessageBoxes boxes_;
  testing::FakeFileDialogs files_;
  std::unique_ptr<Program> program_;
};

TEST_F(ProgramTest, EachMenuItemOpensItsWindow) {
  Program& p = *program_;
  const struct {
    const char* item;
    QWidget* window;
  } cases[] = {
      {"EdytorKursow", &p.timetableWindow()}, {"Stanowisko4", &p.dayScheduleWindow()},
      {"Kalendarz", &p.calendarWindow()},     {"Preferencje", &p.preferencesWindow()},
      {"Dyspozytor", &p.dispatcherWindow()},  {"Informacja", &p.aboutWindow()},
  };
  p.form().updateMenus();
  for (const auto& c : cases) {
    ASSERT_TRUE(action(c.item)->isEnabled()) << c.item;
    const ModalCloser closer;
    action(c.item)->trigger();
    EXPECT_EQ(closer.seen(), c.window) << c.item;
  }
}

// The station's reports reach the windows: a failed timetable save its box, an error its log.
TEST_F(ProgramTest, AFailedSaveIsShownInABoxAndErrorsReachTheErrorLogWindow) {
  boxes_.shown.clear();
  const std::filesystem::path rozklad = test::stationData(dir_.path()) / "Rozklad.ZBR";
  std::filesystem::remove(rozklad);
  std::filesystem::create_directory(rozklad);  // CI runs as root: a folder in the way fails the save
  program_->station().mainWindow().saveTimetable();
  program_->station().waitForSaves();
  QElapsedTimer t;
  t.start();
  while (boxes_.shown.empty() && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(boxes_.shown.size(), 1U);
  EXPECT_EQ(boxes_.shown[0].text.rfind("Nie potrafię zapisać pliku " + rozklad.string() + " (", 0), 0U)
      << boxes_.shown[0].text;
  EXPECT_NE(boxes_.shown[0].text.find("). Zmiany obowiązują w programie, ale nie zostały zapisane."),
            std::string::npos);
  EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::Warning);

  program_->station().reportFailure("step", "what went wrong");
  EXPECT_TRUE(
      program_->errorLogWindow().text().contains(QStringLiteral("Błąd w kroku \"step\": what went wrong")))
      << program_->errorLogWindow().text().toStdString();
}

// A timetable file that failed to load is not lost when the timetable window's close saves the
// empty timetable over it: its bytes are kept beside it, once, and the error log says where.
TEST(ProgramDamagedTimetable, TheBytesOfATimetableThatFailedToLoadAreKeptWhenTheWindowCloses) {
  app();
  test::TempFolder dir;
  const std::filesystem::path data = test::stationData(dir.path());
  const std::filesystem::path rozklad = data / "Rozklad.ZBR";
  const std::filesystem::path kept = data / "Rozklad.ZBR.bad";
  // One byte too long, with bytes of its own.
  std::string damaged(sizeof(sRozklad) + 1, '\0');
  for (std::size_t i = 0; i < damaged.size(); i += 4096) damaged[i] = static_cast<char>('A' + i / 4096 % 26);
  ASSERT_TRUE(test::writeStationFolder(dir.path(), {.settings = "WeatherHost=\n"}));
  {
    std::ofstream out(rozklad, std::ios::binary);
    out << damaged;
    ASSERT_TRUE(out.flush());
  }
  const auto contents = [](const std::filesystem::path& file) {
    std::string out(std::filesystem::file_size(file), '\0');
    std::ifstream(file, std::ios::binary).read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
  };

  ManualClock clock{fromCivil(2016, 5, 12, 10, 20, 0)};
  testing::FakeMessageBoxes boxes;
  testing::FakeFileDialogs files;
  ProgramOptions options;
  options.station = test::loopbackStation(test::stationSettings(dir.path()), 9);
  options.boxes = &boxes;
  options.files = &files;
  options.station.internetCheck = [] { return false; };
  options.exitQuestion = [] { return true; };
  Program program(clock, options);
  program.start();
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text,
            "Nie potrafię załadować danych z pliku Rozklad.ZBR. Wielkość pliku jest błędna.");
  program.form().show();
  // Started without opening the window: the file stays as it is.
  EXPECT_EQ(contents(rozklad), damaged);
  EXPECT_FALSE(std::filesystem::exists(kept));

  auto* menu = program.form().findChild<QAction*>(QStringLiteral("EdytorKursow"));
  ASSERT_NE(menu, nullptr);
  for (int close = 1; close <= 2; ++close) {
    SCOPED_TRACE(close);
    {
      const ModalCloser closer;
      menu->trigger();
      EXPECT_EQ(closer.seen(), &program.timetableWindow());
    }
    program.station().waitForSaves();
    EXPECT_EQ(std::filesystem::file_size(rozklad), sizeof(sRozklad));  // the empty timetable, saved
    EXPECT_EQ(contents(kept), damaged);  // kept at the first save, not written over at the second
  }
  QElapsedTimer t;
  t.start();
  const QString said = QStringLiteral("zachowano jako ") + QString::fromStdString(kept.string());
  while (!program.errorLogWindow().text().contains(said) && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(program.errorLogWindow().text().count(said), 1) << program.errorLogWindow().text().toStdString();
  program.form().close();
}

// When the damaged timetable cannot be set aside (a folder of the kept copy's name in the way),
// the save writes nothing, and the box and the error log say that the damaged original could not
// be kept, with the kept copy's path and the cause.
TEST(ProgramDamagedTimetable, AnOriginalThatCannotBeKeptIsSaidWithTheKeptCopysPathAndCause) {
  app();
  test::TempFolder dir;
  const std::filesystem::path data = test::stationData(dir.path());
  const std::filesystem::path rozklad = data / "Rozklad.ZBR";
  const std::filesystem::path kept = data / "Rozklad.ZBR.bad";
  ASSERT_TRUE(test::writeStationFolder(dir.path(), {.settings = "WeatherHost=\n"}));
  const std::string damaged = "not a timetable";
  std::ofstream(rozklad, std::ios::binary) << damaged;
  std::filesystem::create_directories(kept / "inside");

  ManualClock clock{fromCivil(2016, 5, 12, 10, 20, 0)};
  testing::FakeMessageBoxes boxes;
  testing::FakeFileDialogs files;
  ProgramOptions options;
  options.station = test::loopbackStation(test::stationSettings(dir.path()), 9);
  options.boxes = &boxes;
  options.files = &files;
  options.station.internetCheck = [] { return false; };
  options.exitQuestion = [] { return true; };
  Program program(clock, options);
  program.start();
  program.form().show();
  boxes.shown.clear();
  {
    const ModalCloser closer;
    program.form().findChild<QAction*>(QStringLiteral("EdytorKursow"))->trigger();
  }
  program.station().waitForSaves();
  const std::string said = "Nie potrafię zachować uszkodzonego oryginału pliku " + rozklad.string() +
                           " jako " + kept.string() + " (" + std::strerror(EISDIR) +
                           "); rozkład jazdy nie został w nim zapisany.";
  QElapsedTimer t;
  t.start();
  while (boxes.shown.empty() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, said + " Zmiany obowiązują w programie, ale nie zostały zapisane.");
  EXPECT_EQ(program.errorLogWindow().text().count(QString::fromStdString(said)), 1)
      << program.errorLogWindow().text().toStdString();
  EXPECT_EQ(readWholeFile(rozklad), damaged) << "nothing written over it";
  program.form().close();
}

TEST_F(ProgramTest, PreparationAsksForAFileOnlyWhileSygnaturaHoldsTheServiceCode) {
  TFormPrefs& prefs = program_->preferencesWindow();
  auto* sygnatura = control<QLineEdit>(prefs, "eSygnatura");
  auto* prepare = control<QPushButton>(prefs, "bPrepareFlash");
  ASSERT_TRUE(sygnatura != nullptr && prepare != nullptr);
  const struct {
    const char* typed;
    bool asks;
  } cases[] = {
      {"SERWISX", true},  // the code shows the button and a click asks for the raw image
      {"", false},        // cleared afterwards: the button stays, the click does nothing
      {"SERWISx", false}, {"SERWISX ", false}, {"SERWISX", true},
  };
  for (const auto& c : cases) {
    sygnatura->setText(QString::fromUtf8(c.typed));
    files_.requests.clear();
    prepare->click();
    EXPECT_EQ(files_.requests.size(), c.asks ? 1U : 0U) << '"' << c.typed << '"';
  }
}

TEST_F(ProgramTest, UpgradeButtonsReachTheUpgradeActions) {
  // Controller 1 answers the connection test; the question before the upload is answered "Nie".
  TFormPrefs& prefs = program_->preferencesWindow();
  const struct {
    const char* button;
    const char* asked;  // the start of the text asked before anything is sent
  } cases[] = {
      {"btnUpgradeFlashSPI", "Dane graficzne pochodzą z pliku operacyjnego programu o nazwie Flash.zbr"},
  };
  bool ran = false;
  QTimer::singleShot(0, [&] {
    for (const auto& c : cases) {
      boxes_.shown.clear();
      control<QPushButton>(prefs, c.button)->click();
      ASSERT_EQ(boxes_.shown.size(), 1U)
          << c.button << (boxes_.shown.empty() ? std::string() : boxes_.shown[0].text);
      EXPECT_EQ(boxes_.shown[0].text.rfind(c.asked, 0), 0U) << boxes_.shown[0].text;
    }
    // The firmware upgrade asks for its file after the same connection test.
    files_.requests.clear();
    control<QPushButton>(prefs, "btnUpgrade")->click();
    ASSERT_EQ(files_.requests.size(), 1U);
    EXPECT_EQ(files_.requests[0].filter, kUpgradeFileFilter);
    ran = true;
    prefs.close();
  });
  action("Preferencje")->trigger();  // as the window opens: the display selector filled
  EXPECT_TRUE(ran);
}

TEST_F(ProgramTest, ALampTestOfASilentControllerEndsFromItsProgressWindowOverThePreferences) {
  // The operator's input reaches a window through the window system, which drops what a modal
  // window blocks: the clicks and keys below take that road.
  const struct {
    const char* how;
    std::function<void(TFormProgress&)> cancel;
  } cases[] = {
      {"Anuluj",
       [](TFormProgress& p) {
         auto* anuluj = p.findChild<QPushButton*>(QStringLiteral("btnAnuluj"));
         ASSERT_NE(anuluj, nullptr);
         QTest::mouseClick(p.windowHandle(), Qt::LeftButton, {}, anuluj->mapTo(&p, anuluj->rect().center()));
       }},
      {"Escape", [](TFormProgress& p) { QTest::keyClick(p.windowHandle(), Qt::Key_Escape); }},
  };
  sims_[0]->setFault({sim::Fault::Drop});
  TFormPrefs& prefs = program_->preferencesWindow();
  TFormProgress& progress = program_->progressWindow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    sims_[0]->clearReceived();
    bool above = false, cancelled = false;
    // The attempt's wait in passes, as its progress bar counts them: when the cancel came, and
    // when the attempt ended.
    int passesAtCancel = -1;
    QProgressBar* bar = progress.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // Watches for the progress window while the lamp test waits, and cancels it once it is on
    // the screen.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (cancelled || !progress.isVisible() || !progress.windowHandle()->isExposed()) return;
      above = progress.windowHandle()->transientParent() == prefs.windowHandle();
      cancelled = true;
      passesAtCancel = bar->value();
      c.cancel(progress);
    });
    bool tested = false;
    QTimer::singleShot(0, [&] {
      ASSERT_EQ(QApplication::activeModalWidget(), &prefs);
      watch.start();
      QTest::mouseClick(prefs.findChild<QPushButton*>(QStringLiteral("sLED1")), Qt::LeftButton);
      tested = true;
      watch.stop();
      prefs.close();
    });
    action("Preferencje")->trigger();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(above);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(control<QPushButton>(prefs, "sLED1")->property("colour").toUInt(),
              static_cast<std::uint32_t>(LampColour::Red));
    // One attempt, ended at the pass after the cancel, long before its thousand passes of waiting
    // (a count, not a clock: a loaded machine makes each pass longer, not more); no second and
    // third attempt.
    EXPECT_TRUE(tested);
    EXPECT_GE(passesAtCancel, 0);
    EXPECT_LE(bar->value(), passesAtCancel + 1);
    EXPECT_LT(bar->value(), bar->maximum() / 2);
    std::size_t connects = 0;
    for (const auto& d : sims_[0]->received()) connects += sim::leadingWord(d.bytes) == "CONNECT" ? 1 : 0;
    EXPECT_EQ(connects, 1U);
  }
}

// A lamp test answered at once shows its progress window and hides it again within
// milliseconds. Each time the preferences window is the active one again, the keyboard on the
// lamp, so the operator's next keys (through the window system, as typed) reach it: Tab moves on
// inside it, Escape closes it.
TEST_F(ProgramTest, AfterLampTestsAnsweredAtOnceTheKeysReachThePreferencesWindow) {
  TFormPrefs& prefs = program_->preferencesWindow();
  TFormProgress& progress = program_->progressWindow();
  auto* lamp = control<QPushButton>(prefs, "sLED1");
  ASSERT_NE(lamp, nullptr);
  const auto keysGoToTheLamp = [&] {
    return QTest::qWaitFor(
        [&] {
          return QApplication::activeWindow() == &prefs &&
                 QGuiApplication::focusWindow() == prefs.windowHandle() && prefs.focusWidget() == lamp;
        },
        5000);
  };
  bool closed = false;
  QTimer::singleShot(0, [&] {
    lamp->setFocus();
    ASSERT_TRUE(keysGoToTheLamp());
    for (int test = 1; test <= 8; ++test) {
      SCOPED_TRACE(test);
      // The lamp's test, answered: by Space and by a click in turn, both through the window system.
      if (test % 2 == 1) {
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
      } else {
        QTest::mouseClick(prefs.windowHandle(), Qt::LeftButton, {},
                          lamp->mapTo(&prefs, lamp->rect().center()));
      }
      EXPECT_EQ(lamp->property("colour").toUInt(), static_cast<std::uint32_t>(LampColour::Green));
      EXPECT_FALSE(progress.isVisible());
      ASSERT_TRUE(keysGoToTheLamp());
    }
    // Tab moves on inside the window; Escape closes it.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
    ASSERT_NE(prefs.focusWidget(), nullptr);
    EXPECT_NE(prefs.focusWidget(), lamp);
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    closed = !prefs.isVisible();
    if (!closed) prefs.close();
  });
  action("Preferencje")->trigger();
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace pelorin
