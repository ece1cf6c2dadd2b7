// The end of the session (SIGTERM) while the preferences window is open, in the program's
// composition with the signal caught and answered as the entry point does it, against simulated
// controllers: the exit's show status "DT" is the last thing both hall displays hear, also when a
// test effect ran in the window, and no timer runs afterwards.

#include "app/session_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_options.h"
#include "sim_controller.h"
#include "support/fake_dialogs.h"
#include "support/station_folder.h"
#include "support/station_insides.h"
#include "support/station_timers.h"
#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

using test::pump;
using test::pumpUntil;

// QCoreApplication::exit() leaves every event loop started afterwards ending at once until the
// application's own loop has run; it runs for a moment here, so the next run's windows open.
void letEventLoopsRunAgain() {
  QTimer quit;
  quit.setSingleShot(true);
  QObject::connect(&quit, &QTimer::timeout, [] { QCoreApplication::exit(0); });
  quit.start(0);
  QCoreApplication::exec();
}

TEST(SessionEnd, WithThePreferencesWindowOpenTheHallDisplaysAreLeftShowingTheClock) {
  test::testApplication();
  catchSessionEnd();
  static constexpr const char* kAddresses[] = {"127.0.0.50", "127.0.0.51", "127.0.0.52"};
  for (const bool effectRunning : {false, true}) {
    SCOPED_TRACE(effectRunning ? "with a test effect running" : "idle");
    const auto sims = sim::SimController::startOnOnePort(kAddresses);
    ASSERT_EQ(sims.size(), 3U);
    const test::TempFolder dir;
    ASSERT_TRUE(test::writeStationFolder(dir.path(), {.settings = "WeatherHost=\n"}));
    ManualClock clock{fromCivil(2016, 5, 12, 10, 20, 0)};
    testing::FakeMessageBoxes boxes;
    testing::FakeFileDialogs files;
    ProgramOptions options = test::programOptions(dir.path(), sims.front()->port(), boxes, files);
    auto program = std::make_unique<Program>(clock, options);
    program->start();
    for (auto& sim : sims) sim->setReplyPort(insides(program->station()).link().ListeningPort());
    program->form().show();
    StationTimers::send(program->station()).start();  // as from the fifth main tick on
    SessionEnd sessionEnd;
    sessionEnd.setProgram(program.get());

    TFormPrefs& prefs = program->preferencesWindow();
    bool signalled = false;
    QTimer::singleShot(0, [&] {
      ASSERT_EQ(QApplication::activeModalWidget(), &prefs);
      if (effectRunning) {
        prefs.findChild<QPushButton*>(QStringLiteral("sLED1"))->pressed();  // the effect's target
        prefs.findChild<QComboBox*>(QStringLiteral("cbEffect"))->setCurrentIndex(effect::Scroll_TEST);
        prefs.findChild<QPushButton*>(QStringLiteral("bStart"))->click();
      }
      // The window stays open a while, then the session ends.
      QTimer::singleShot(300ms, [&] {
        signalled = true;
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
      });
    });
    auto* preferences = program->form().findChild<QAction*>(QStringLiteral("Preferencje"));
    ASSERT_NE(preferences, nullptr);
    preferences->trigger();  // returns when the window's loop ends
    ASSERT_TRUE(signalled);
    EXPECT_TRUE(sessionEnd.ended());
    EXPECT_FALSE(program->form().isVisible());
    pump(1500ms);  // longer than a main tick

    for (int n = 1; n <= 2; ++n) {
      SCOPED_TRACE("hall display " + std::to_string(n));
      std::vector<std::string> words;
      for (const auto& d : sims[static_cast<std::size_t>(n - 1)]->received())
        words.push_back(sim::leadingWord(d.bytes));
      const auto firstDT = std::find(words.begin(), words.end(), "SHOWDT");
      ASSERT_NE(firstDT, words.end());
      // The exit's two show statuses, and nothing after them.
      EXPECT_EQ(std::vector<std::string>(firstDT, words.end()),
                (std::vector<std::string>{"SHOWDT", "SHOWDT"}));
    }
    Station& station = program->station();
    for (QTimer* t :
         {&StationTimers::main(station), &StationTimers::send(station), &StationTimers::speak(station)})
      EXPECT_FALSE(t->isActive());
    EXPECT_FALSE(prefs.findChild<QTimer*>(QStringLiteral("TimerTest"))->isActive());

    program.reset();
    letEventLoopsRunAgain();
  }
}

}  // namespace
}  // namespace pelorin
