#pragma once
// One offscreen QApplication for a test binary of windows.

#include <QApplication>
#include <cstdlib>

namespace pelorin::testing {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "editors_window_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);  // lives to the end of the process, as the program's does
  }();
  return *instance;
}

}  // namespace pelorin::testing
