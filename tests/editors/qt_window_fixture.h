#pragma once
// The editors' window tests: one application per binary (offscreen unless the run names a
// platform), the pointer moved as a hand moves it, and a way to act inside a modal window while its
// own event loop runs.

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin::testing {

inline QApplication& app() { return test::testApplication(); }

// Moves the pointer to `pos` in `w` and waits, at most two seconds, until `w` has seen it arrive
// (the move there, or the enter for a widget that follows no moves): on an X server the server
// moves the pointer and reports the move later, as it does for a hand on the mouse. Returns whether
// it arrived.
inline bool pointAt(QWidget* w, QPoint pos) {
  struct Arrival final : QObject {
    QPoint pos;
    QEvent::Type awaited = QEvent::MouseMove;
    bool seen = false;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == awaited) seen |= static_cast<QSinglePointEvent*>(e)->position().toPoint() == pos;
      return false;
    }
  } arrival;
  arrival.pos = pos;
  if (!w->hasMouseTracking()) arrival.awaited = QEvent::Enter;
  w->installEventFilter(&arrival);
  QCursor::setPos(w->mapToGlobal(pos));
  const QDeadlineTimer deadline(2000);
  while (!arrival.seen && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  w->removeEventFilter(&arrival);
  return arrival.seen;
}

// A double click as a hand makes it: press, release, the second press (the double click) and its
// release. QTest's own double click sends the second press alone and leaves the button held, so a
// later pointer move would be a drag.
inline void doubleClickAt(QWidget* w, QPoint pos) {
  QTest::mouseClick(w, Qt::LeftButton, {}, pos);
  QTest::mouseDClick(w, Qt::LeftButton, {}, pos);
  QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}

// Puts the pointer in the screen's far corner, away from the window a test is about to open: an X
// server tells a window that opens under the pointer that the pointer entered it.
inline void parkPointer() {
  QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
  QCoreApplication::processEvents();
}

// Types `text` into `w` key by key, as a keyboard with those characters would.
inline void type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

// Runs `act` once `dialog` is showing modally; a dialog `act` leaves open is cancelled, so a
// failing check never hangs the test.
inline void whenShown(QDialog& dialog, std::function<void()> act) {
  QTimer::singleShot(0, &dialog, [&dialog, act = std::move(act)] {
    act();
    if (dialog.isVisible()) dialog.reject();
  });
}

}  // namespace pelorin::testing
