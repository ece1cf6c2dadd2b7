#include "platform/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace pelorin {
namespace {

int insideSpan(int start, int length, int areaStart, int areaLength) {
  if (length >= areaLength) return areaStart;
  if (start < areaStart) return areaStart;
  if (start + length > areaStart + areaLength) return areaStart + areaLength - length;
  return start;
}

class ScreenKeeper final : public QObject {
 public:
  explicit ScreenKeeper(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("pelorinScreenKeeper"));
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::WindowStateChange) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (window == nullptr || !window->isWindow() || !window->isVisible()) return false;
    const Qt::WindowType kind = window->windowType();
    if (kind != Qt::Window && kind != Qt::Dialog && kind != Qt::Tool && kind != Qt::SplashScreen)
      return false;
    if (type == QEvent::WindowStateChange) {
      if (window->isMinimized()) restoreSoon(*window);
    } else {
      keep(*window);
    }
    return false;
  }

 private:
  // Brings a minimised window back once the window system's change is through (an answer inside
  // it would be overwritten by it). A window manager minimises a modal window together with the
  // windows it blocks, so each comes back on its own; the keyboard goes back to the modal one.
  static void restoreSoon(QWidget& window) {
    QMetaObject::invokeMethod(
        &window,
        [&window] {
          if (!window.isVisible() || !window.isMinimized()) return;
          window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
          window.raise();
          QWidget* const modal = QApplication::activeModalWidget();
          QWidget* const keys = modal != nullptr ? modal : &window;
          keys->raise();
          keys->activateWindow();
        },
        Qt::QueuedConnection);  // dropped with the window
  }

  static void keep(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    const QRect frame = window.frameGeometry();
    const QRect inside = insideArea(frame, screen->availableGeometry());
    if (inside.topLeft() == frame.topLeft()) return;
    // A dialog not placed by hand is centred again at its next opening; this move keeps that.
    const bool placed = window.testAttribute(Qt::WA_Moved);
    window.move(inside.topLeft());
    window.setAttribute(Qt::WA_Moved, placed);
  }
};

}  // namespace

QRect insideArea(const QRect& frame, const QRect& area) {
  return {insideSpan(frame.x(), frame.width(), area.x(), area.width()),
          insideSpan(frame.y(), frame.height(), area.y(), area.height()), frame.width(), frame.height()};
}

QRect centredInArea(const QSize& size, const QRect& area) {
  const QPoint middle(area.x() + (area.width() - size.width()) / 2,
                      area.y() + (area.height() - size.height()) / 2);
  return insideArea(QRect(middle, size), area);
}

void keepWindowsOnScreen(QApplication& app) {
  if (app.findChild<ScreenKeeper*>(QStringLiteral("pelorinScreenKeeper"), Qt::FindDirectChildrenOnly)) return;
  app.installEventFilter(new ScreenKeeper(&app));  // owned by the application
}

}  // namespace pelorin
