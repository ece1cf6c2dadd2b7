// The program's application object: an error that a window's event handler leaves unhandled
// abandons that handler, is said once in the station's error log, and the program goes on.

#include "app/application.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <cstdlib>
#include <stdexcept>

#include "station/station.h"
#include "support/poll_until.h"
#include "support/station_folder.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

const test::TempFolder& home() {
  static const test::TempFolder folder;
  return folder;
}

Application& application() {
  static int argc = 1;
  static char name[] = "application_tests";
  static char* argv[] = {name, nullptr};
  static Application* instance = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("HOME", home().path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home().path() / "config").c_str(), 1);
    return new Application(argc, argv);  // lives to the end of the process, as the program's does
  }();
  return *instance;
}

// An object whose handler of user events fails halfway, and counts the other events it handles.
class FailingHandler final : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      ++started;
      throw std::runtime_error("the handler failed");
    }
    if (e->type() == QEvent::Type(QEvent::User + 1)) ++handled;
    return QObject::event(e);
  }
  int started = 0;
  int handled = 0;
};

TEST(ApplicationErrors, AnErrorAHandlerLeavesUnhandledIsSaidOnceAndTheProgramGoesOn) {
  Application& app = application();
  const test::TempFolder dir;
  ASSERT_TRUE(test::writeStationFolder(dir.path(), {.settings = "WeatherHost=\n"}));
  ManualClock clock{fromCivil(2016, 5, 12, 10, 20, 0)};
  StationOptions options = test::loopbackStation(test::stationSettings(dir.path()), 9);
  options.internetCheck = [] { return false; };
  Station station(clock, options);
  const Attachment said = app.attachErrorSink(
      [&station](std::string_view step, std::string_view what) { station.reportFailure(step, what); });

  FailingHandler handler;
  handler.setObjectName(QStringLiteral("bStart"));
  for (int i = 0; i < 3; ++i) QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&handler, new QEvent(QEvent::Type(QEvent::User + 1)));
  ASSERT_TRUE(test::pollUntil([&] {
    QCoreApplication::processEvents();
    return handler.handled == 1;
  }));
  EXPECT_EQ(handler.started, 3);
  EXPECT_EQ(station.errorLog().filter(QStringLiteral("the handler failed")),
            QStringList{QStringLiteral("Błąd w kroku \"window event of QObject bStart\": "
                                       "the handler failed")});
}

}  // namespace
}  // namespace pelorin
