#pragma once
// The editors' window tests: one offscreen application per binary and a way to act inside a
// modal window while its own event loop runs.

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/temp_folder.h"

namespace pelorin::testing {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "editors_window_tests";
  static char* argv[] = {name, nullptr};
  static const test::TempFolder home;
  static QApplication* instance = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    std::filesystem::permissions(home.path(), std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    return new QApplication(argc, argv);  // lives to the end of the process
  }();
  return *instance;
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
