// The program's windows on an X server with a window manager, driven through the server as an
// operator's keyboard and mouse drive them: the manager maps, focuses and activates the windows in
// its own time, and the server routes each key to the window that has its focus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "app/program.h"
#include "app/program_options.h"
#include "sim_controller.h"
#include "support/fake_dialogs.h"
#include "support/station_folder.h"
#include "support/temp_folder.h"
#include "support/test_application.h"
#include "support/x_server_input.h"

namespace pelorin {
namespace {

// The program against three simulated controllers that answer at once, its main window shown.
class UnderWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs on an X server only";
    input_ = test::XServerInput::open();
    ASSERT_NE(input_, nullptr) << "the X server takes no input from its XTEST extension";
    ASSERT_TRUE(input_->windowManagerRuns()) << "no window manager has taken the X server";
    static constexpr const char* kAddresses[] = {"127.0.0.50", "127.0.0.51", "127.0.0.52"};
    sims_ = sim::SimController::startOnOnePort(kAddresses);
    ASSERT_EQ(sims_.size(), 3U);
    ASSERT_TRUE(test::writeStationFolder(dir_.path(), {.settings = "WeatherHost=\n"}));
    ProgramOptions options = test::programOptions(dir_.path(), sims_.front()->port(), boxes_, files_);
    options.exitQuestion = [] { return true; };
    program_ = std::make_unique<Program>(clock_, options);
    program_->start();
    for (auto& sim : sims_) sim->setReplyPort(program_->station().replyPort());
    ASSERT_TRUE(test::showAndWaitUntilDrawn(program_->form()));
  }
  void TearDown() override {
    if (program_ != nullptr) program_->form().close();
    program_.reset();
  }

  // Opens the preferences window as its menu item does and runs `inside` while it is open; then
  // closes it if `inside` left it open. Whether `inside` left it closed.
  bool whilePreferencesOpen(const std::function<void()>& inside) {
    TFormPrefs& prefs = program_->preferencesWindow();
    bool closed = false;
    QTimer::singleShot(0, &prefs, [&] {
      inside();
      closed = !prefs.isVisible();
      if (!closed) prefs.done(QDialog::Rejected);
    });
    auto* item = program_->form().findChild<QAction*>(QStringLiteral("Preferencje"));
    if (item == nullptr) {
      ADD_FAILURE() << "no menu item \"Preferencje\"";
      return false;
    }
    item->trigger();
    return closed;
  }

  test::TempFolder dir_;
  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 0)};
  std::unique_ptr<test::XServerInput> input_;
  std::vector<std::unique_ptr<sim::SimController>> sims_;
  testing::FakeMessageBoxes boxes_;
  testing::FakeFileDialogs files_;
  std::unique_ptr<Program> program_;
};

QPoint centre(const QWidget& w) { return w.mapToGlobal(w.rect().center()); }

// Lamp tests at an operator's quick pace, Space and a click in turn, each answered at once: its
// progress window shows and hides within milliseconds, before the window manager has it on the
// screen, and the next key or click comes while the test still asks for the controller's
// information. Afterwards the keyboard is still the preferences window's: Escape closes the window,
// in every other round after Tab has moved on from the lamp. Many rounds, as the window manager's
// timing varies.
TEST_F(UnderWindowManager, AfterFastLampTestsThePreferencesWindowKeepsTheKeyboard) {
  constexpr int Rounds = 10;
  constexpr int TestsPerRound = 8;
  TFormPrefs& prefs = program_->preferencesWindow();
  TFormProgress& progress = program_->progressWindow();
  auto* lamp = prefs.findChild<QPushButton*>(QStringLiteral("sLED1"));
  ASSERT_NE(lamp, nullptr);
  const auto idle = [&] { return !prefs.busy() && !progress.isVisible(); };
  const auto green = [&] {
    return lamp->property("colour").toUInt() == static_cast<std::uint32_t>(LampColour::Green);
  };
  // Where the server sends the keys and where the program takes them agree: the preferences window.
  const auto keyboardIsThePreferences = [&] {
    return input_->focusWindow() == prefs.winId() && QApplication::activeWindow() == &prefs &&
           QGuiApplication::focusWindow() == prefs.windowHandle();
  };
  for (int round = 1; round <= Rounds; ++round) {
    SCOPED_TRACE(round);
    const bool closed = whilePreferencesOpen([&] {
      ASSERT_TRUE(QTest::qWaitFor(keyboardIsThePreferences, 5000)) << "the window opens with the keyboard";
      input_->click(centre(*lamp));  // the lamp takes the keyboard, and its test runs
      ASSERT_TRUE(QTest::qWaitFor([&] { return prefs.focusWidget() == lamp && idle() && green(); }, 5000));
      EXPECT_FALSE(lamp->isDown()) << "a lamp is up again once its test has ended";
      // The operator's keys and clicks come at their own pace, also while a test runs.
      int sent = 0;
      QTimer pace;
      QObject::connect(&pace, &QTimer::timeout, [&] {
        ++sent;
        if (sent % 2 == 1) {
          EXPECT_TRUE(input_->key(test::XKeySpace));
        } else {
          input_->click(centre(*lamp));
        }
        if (sent == TestsPerRound) pace.stop();
        pace.setInterval(100 + 25 * (sent % 3));  // 0.10 to 0.15 s
      });
      pace.start(100);
      ASSERT_TRUE(QTest::qWaitFor([&] { return sent == TestsPerRound; }, 10000));
      ASSERT_TRUE(QTest::qWaitFor([&] { return input_->allRead() && idle(); }, 5000))
          << "the program has taken the last key or click and the last test has ended";
      EXPECT_TRUE(green());
      EXPECT_FALSE(lamp->isDown()) << "a lamp is up again once its test has ended";
      ASSERT_TRUE(QTest::qWaitFor(keyboardIsThePreferences, 5000))
          << "the X focus is on window " << input_->focusWindow() << ", the program's active window is "
          << (QApplication::activeWindow() != nullptr
                  ? QApplication::activeWindow()->objectName().toStdString()
                  : std::string("none"));
      if (round % 2 == 0) {
        ASSERT_TRUE(input_->key(test::XKeyTab));
        EXPECT_TRUE(QTest::qWaitFor([&] { return prefs.focusWidget() != lamp; }, 5000)) << "Tab moves on";
      }
      ASSERT_TRUE(input_->key(test::XKeyEscape));
      EXPECT_TRUE(QTest::qWaitFor([&] { return !prefs.isVisible(); }, 5000)) << "Escape closes the window";
    });
    EXPECT_TRUE(closed);
  }
}

}  // namespace
}  // namespace pelorin
