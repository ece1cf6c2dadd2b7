// The program's windows as a window manager treats them: a window it minimises comes back at once
// (the main window, and a modal window over it together with the main window), and on a screen
// narrower than the main window its title bar and menus stay on the screen. On the X server with
// openbox, which the test starts and asks as its own minimise button would; offscreen, the
// platform itself minimises the window.

#include "support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <optional>
#include <string>

#include "app/program.h"
#include "app/program_options.h"
#include "platform/window_placement.h"
#include "support/fake_dialogs.h"
#include "support/station_folder.h"
#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

bool onXServer() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Notes each time the window system says a window is minimised.
class MinimiseWatch final : public QObject {
 public:
  explicit MinimiseWatch(QWidget& window) : window_(window) { window_.installEventFilter(this); }
  ~MinimiseWatch() override { window_.removeEventFilter(this); }
  MinimiseWatch(const MinimiseWatch&) = delete;
  MinimiseWatch& operator=(const MinimiseWatch&) = delete;
  int times = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && window_.isMinimized()) ++times;
    return false;
  }

 private:
  QWidget& window_;
};

class WindowManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The program's own keeper of its windows, as the entry point installs it.
    keepWindowsOnScreen(test::testApplication());
    if (!onXServer()) return;
    x_ = std::make_unique<test::XClient>();
    ASSERT_TRUE(x_->connected());
    ASSERT_FALSE(x_->windowManagerRuns()) << "the test's X server has a window manager already";
    manager_ = std::make_unique<test::WindowManager>();
    std::string error;
    ASSERT_TRUE(manager_->start(*x_, error)) << error;
  }
  static void TearDownTestSuite() {
    manager_.reset();
    x_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(!onXServer() || (x_ != nullptr && x_->windowManagerRuns()));
    ASSERT_TRUE(test::writeStationFolder(dir_.path(), {.settings = "WeatherHost=\n"}));
    // The discard port on loopback: nothing listens, nothing is sent elsewhere.
    ProgramOptions options = test::programOptions(dir_.path(), 9, boxes_, files_);
    options.exitQuestion = [] { return true; };
    program_ = std::make_unique<Program>(clock_, options);
    program_->start();
    program_->form().show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(program_->form()); }, 10'000));
  }
  void TearDown() override {
    if (!program_) return;
    program_->form().close();
    program_.reset();
  }

  // As the window manager's minimise button does it; offscreen, the platform's own minimising.
  static void minimise(QWidget& window) {
    if (x_ != nullptr)
      x_->minimise(static_cast<std::uint32_t>(window.winId()));
    else
      window.windowHandle()->showMinimized();
  }
  // Shown as the operator sees it: not minimised, exposed, and to the window manager a normal
  // (not iconic) window.
  static bool onScreen(QWidget& window) {
    if (!window.isVisible() || window.isMinimized() || window.windowHandle() == nullptr ||
        !window.windowHandle()->isExposed())
      return false;
    const auto id = static_cast<std::uint32_t>(window.winId());
    return x_ == nullptr ||
           (x_->wmState(id) == test::XClient::kNormalState && x_->frameExtents(id).has_value());
  }

  static inline std::unique_ptr<test::XClient> x_;
  static inline std::unique_ptr<test::WindowManager> manager_;
  test::TempFolder dir_;
  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 0)};
  testing::FakeMessageBoxes boxes_;
  testing::FakeFileDialogs files_;
  std::unique_ptr<Program> program_;
};

// One click on a minimise button would leave a station without a task bar with no supervisor on
// its screen; minimising the modal window took the main window with it.
TEST_F(WindowManagerTest, AMinimisedWindowComesBackAtOnceWithTheWindowsItBlocks) {
  enum class Minimised { Main, Dispatcher };
  const struct {
    const char* what;
    bool dispatcherOpen;
    Minimised which;
  } cases[] = {
      {"the main window", false, Minimised::Main},
      {"the dispatcher, modal over the main window", true, Minimised::Dispatcher},
      {"the main window under the open dispatcher", true, Minimised::Main},
      {"the main window again", false, Minimised::Main},
  };
  TMainForm& main = program_->form();
  QWidget& dispatcher = program_->dispatcherWindow();
  main.updateMenus();
  auto* open = main.findChild<QAction*>(QStringLiteral("Dyspozytor"));
  ASSERT_NE(open, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = [&] {
      QWidget& target = c.which == Minimised::Main ? main : dispatcher;
      const std::vector<QWidget*> shown =
          c.dispatcherOpen ? std::vector<QWidget*>{&main, &dispatcher} : std::vector<QWidget*>{&main};
      const auto allOnScreen = [&] {
        for (QWidget* w : shown)
          if (!onScreen(*w)) return false;
        return true;
      };
      ASSERT_TRUE(QTest::qWaitFor(allOnScreen, 5000)) << "before";
      const MinimiseWatch watch(target);
      // Asked again where the window manager let a request pass unanswered (now and then openbox
      // does, for a window it has just framed), as an operator clicks the button again.
      for (int request = 0; request < 10 && watch.times == 0; ++request) {
        minimise(target);
        (void)QTest::qWaitFor([&] { return watch.times > 0; }, 2000);
      }
      ASSERT_GT(watch.times, 0) << "never minimised";
      EXPECT_TRUE(QTest::qWaitFor(allOnScreen, 5000)) << "not back";
      // The keyboard is where it was: in the open modal window, else in the main window.
      QWidget* const keys = c.dispatcherOpen ? &dispatcher : static_cast<QWidget*>(&main);
      if (c.dispatcherOpen) {
        EXPECT_EQ(QApplication::activeModalWidget(), &dispatcher);
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == keys; }, 5000))
          << "active: "
          << (QApplication::activeWindow() != nullptr
                  ? QApplication::activeWindow()->objectName().toStdString()
                  : std::string("none"));
    };
    if (!c.dispatcherOpen) {
      run();
      continue;
    }
    bool ran = false;
    QTimer::singleShot(0, &dispatcher, [&] {
      run();
      ran = true;
      dispatcher.close();
    });
    open->trigger();  // modal: returns once the dispatcher closes
    EXPECT_TRUE(ran);
  }
}

// On a screen narrower than the main window (the offscreen platform's 800 px, the X server's
// 1024 px) the window is not centred past the screen's left edge: its left edge, title bar and
// first menu lie on the screen.
TEST_F(WindowManagerTest, OnANarrowScreenTheMainWindowKeepsItsTitleBarAndMenusOnTheScreen) {
  TMainForm& main = program_->form();
  const QRect area = main.screen()->availableGeometry();
  // Where the window and its frame are, as the window system has them: on the X server its own
  // word (the window's place, the frame the window manager gives it), offscreen the window's.
  QRect inside = main.geometry();
  QRect frame = main.frameGeometry();
  if (x_ != nullptr) {
    const auto id = static_cast<std::uint32_t>(main.winId());
    const std::optional<QMargins> extents = x_->frameExtents(id);
    const std::optional<QPoint> at = x_->onRoot(id);
    ASSERT_TRUE(extents.has_value() && at.has_value());
    inside = QRect(*at, main.size());
    frame = inside.marginsAdded(*extents);
  }
  ASSERT_GT(frame.width(), area.width()) << "the screen is not narrower than the window";
  // The window's inside starts at the screen's left edge. Its frame's border may lie past it (a
  // window manager gives the window its frame only once it is placed), its title bar may not.
  EXPECT_GE(inside.left(), area.left());
  EXPECT_LE(inside.left() - area.left(), inside.left() - frame.left());
  EXPECT_GE(frame.top(), area.top());
  EXPECT_LT(frame.top(), inside.top()) << "no title bar above the window's inside";
  auto* menus = main.findChild<QMenuBar*>();
  ASSERT_NE(menus, nullptr);
  ASSERT_FALSE(menus->actions().isEmpty());
  const QRect first = menus->actionGeometry(menus->actions().first());
  EXPECT_EQ(menus->actions().first()->text().remove(QLatin1Char('&')), QStringLiteral("Rozkład jazdy"));
  EXPECT_TRUE(area.contains(QRect(inside.topLeft() + menus->mapTo(&main, first.topLeft()), first.size())));
}

}  // namespace
}  // namespace pelorin
