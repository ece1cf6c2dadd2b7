// Windows that open or grow past the screen's edge are moved in, never resized.

#include "platform/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <functional>

#include "support/test_application.h"

namespace pelorin {
namespace {

TEST(InsideArea, MovesAFrameIntoTheAreaAsLittleAsItCanAndKeepsItsSize) {
  const QRect screen(0, 0, 1024, 768);
  const QRect belowAPanel(0, 28, 1024, 740);  // a desktop panel along the top
  const struct {
    const char* what;
    QRect area;
    QRect frame;
    QPoint at;
  } cases[] = {
      {"inside", screen, {100, 100, 400, 300}, {100, 100}},
      {"the whole area", screen, {0, 0, 1024, 768}, {0, 0}},
      {"past the right edge", screen, {800, 100, 400, 300}, {624, 100}},
      {"past the bottom", screen, {100, 600, 400, 300}, {100, 468}},
      {"past both", screen, {900, 700, 400, 300}, {624, 468}},
      {"left of and above", screen, {-50, -20, 400, 300}, {0, 0}},
      {"wider than the area", screen, {200, 100, 1100, 300}, {0, 100}},
      {"higher than the area", screen, {100, 300, 400, 800}, {100, 0}},
      {"under the panel", belowAPanel, {100, 0, 400, 300}, {100, 28}},
      {"past the bottom below a panel", belowAPanel, {100, 600, 400, 300}, {100, 468}},
      {"higher than the area below a panel", belowAPanel, {100, 0, 400, 760}, {100, 28}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(insideArea(c.frame, c.area), QRect(c.at, c.frame.size()));
  }
}

TEST(CentredInArea, CentresAFrameAndKeepsTheTopLeftCornerOfOneTooBigInTheArea) {
  const QRect screen(0, 0, 1024, 768);
  const QRect belowAPanel(0, 28, 1024, 740);
  const QRect secondScreen(1920, 0, 1024, 768);
  const struct {
    const char* what;
    QRect area;
    QSize size;
    QPoint at;
  } cases[] = {
      {"smaller", screen, {400, 300}, {312, 234}},
      {"the whole area", screen, {1024, 768}, {0, 0}},
      {"below a panel", belowAPanel, {400, 300}, {312, 248}},
      {"on a second screen", secondScreen, {400, 300}, {2232, 234}},
      {"wider than the area (the main window)", screen, {1166, 740}, {0, 14}},
      {"higher than the area", belowAPanel, {400, 800}, {312, 28}},
      {"wider and higher", secondScreen, {1200, 800}, {1920, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(centredInArea(c.size, c.area), QRect(c.at, c.size));
  }
}

// Waits until the window shows what was asked of it (on an X server moves and sizes come back
// later), then until the window system has answered every request made so far, the keeper's own
// move in reply to that change included.
void settle(const QWidget& window, const std::function<bool(const QWidget&)>& reached) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return reached(window); }, 5000));
  for (int round = 0; round < 2; ++round) {  // the change, then the keeper's answer to it
    QGuiApplication::sync();
    QCoreApplication::processEvents();
  }
}

TEST(KeepWindowsOnScreen, AWindowThatOpensOrGrowsPastTheEdgeIsMovedInWithItsSize) {
  QApplication& app = test::testApplication();
  keepWindowsOnScreen(app);
  keepWindowsOnScreen(app);  // once is enough; a second keeper would change nothing either

  QWidget window;
  window.setWindowTitle(QStringLiteral("Preferencje programu"));
  window.resize(400, 300);
  const QRect area = window.screen()->availableGeometry();
  window.move(area.right() - 100, area.bottom() - 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  settle(window, [&](const QWidget& w) { return area.contains(w.frameGeometry()); });
  EXPECT_TRUE(area.contains(window.frameGeometry())) << "opened";
  EXPECT_EQ(window.size(), QSize(400, 300));

  // Grown downwards, as the preferences window grows after a lamp test.
  const QPoint low(area.left() + 10, area.bottom() - 400);
  window.move(low);
  settle(window, [&](const QWidget& w) { return w.frameGeometry().topLeft() == low; });
  window.resize(400, 500);
  settle(window,
         [&](const QWidget& w) { return w.size() == QSize(400, 500) && area.contains(w.frameGeometry()); });
  EXPECT_TRUE(area.contains(window.frameGeometry())) << "grown";
  EXPECT_EQ(window.size(), QSize(400, 500));
  EXPECT_EQ(window.frameGeometry().left(), area.left() + 10) << "moved up only";

  // A window the user leaves where it fits stays there.
  const QPoint fits(area.left() + 20, area.top() + 30);
  window.move(fits);
  settle(window, [&](const QWidget& w) { return w.frameGeometry().topLeft() == fits; });
  window.resize(300, 200);
  settle(window, [&](const QWidget& w) { return w.size() == QSize(300, 200); });
  EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(area.left() + 20, area.top() + 30));
}

}  // namespace
}  // namespace pelorin
