#pragma once
// One QApplication per window-test binary, made on first use and kept to the end of the process,
// as the program's is. It runs offscreen unless the run names a platform (the X server runs set
// QT_QPA_PLATFORM=xcb). Its home, settings and runtime folders lie in a temporary folder of the
// binary's own, so settings, documents, autostart entries and locks never touch the machine's.

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <filesystem>

#include "support/event_pump.h"
#include "support/temp_folder.h"

namespace pelorin::test {

inline const TempFolder& testHome() {
  static const TempFolder folder;
  return folder;
}

inline QApplication& testApplication() {
  static int argc = 1;
  static char name[] = "pelorin_window_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    namespace fs = std::filesystem;
    const fs::path& home = testHome().path();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    return new QApplication(argc, argv);  // never freed: the windows outlive every test
  }();
  return *instance;
}

// Shows `window` and waits until the window system has it on the screen and its first paint is
// through: on an X server both come a while after show(), so what the screen shows at the window's
// place is black until then. A round trip to the window system then has everything it sent about
// the window delivered, however late a loaded machine lets it come. False when the window never
// became visible (within a deadline far beyond a loaded machine's).
inline bool showAndWaitUntilDrawn(QWidget& window) {
  window.show();
  const auto exposed = [&window] {
    return window.windowHandle() != nullptr && window.windowHandle()->isExposed();
  };
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10'000 && !exposed()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QGuiApplication::sync();
  return exposed();
}

}  // namespace pelorin::test
