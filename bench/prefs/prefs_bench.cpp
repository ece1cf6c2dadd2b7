// prefs_bench: the connection test with the real waits (1 ms sleeps), and the hall displays of
// the whole main window around an open preferences window, against simulated controllers on
// loopback. Prints the measured numbers and whether each is inside its bound.
//
//   prefs_bench [ANSWERED_ATTEMPTS=200]
//
// Everything stays on 127.0.0.0/8; settings and data live in a temporary folder.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "platform/queued_handover.h"
#include "prefs/prefs_form.h"
#include "sim_controller.h"
#include "support/fake_dialogs.h"
#include "support/loopback_link.h"
#include "support/station_folder.h"
#include "support/temp_folder.h"

using namespace std::chrono;
using namespace pelorin;

namespace {

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

std::string word(const std::vector<std::uint8_t>& bytes) { return sim::leadingWord(bytes); }

std::vector<std::unique_ptr<sim::SimController>> startSims(const std::vector<const char*>& addresses,
                                                           std::uint16_t replyPort) {
  auto sims = sim::SimController::startOnOnePort(
      addresses, [replyPort](sim::SimControllerConfig& c) { c.replyPort = replyPort; });
  if (sims.empty()) {
    std::fprintf(stderr, "cannot start simulated controllers on %s and the rest\n", addresses.front());
    std::exit(2);
  }
  return sims;
}

bool report(const char* what, double value, const char* unit, bool ok, const char* bound) {
  std::printf("%-58s %9.2f %-3s %s (%s)\n", what, value, unit, ok ? "ok" : "OUT OF BOUND", bound);
  return ok;
}

// The connection test alone: a link on loopback, real 1 ms sleeps.
bool connectionTest(int answered) {
  static constexpr const char* kAddresses[] = {"127.0.0.61", "127.0.0.62"};
  auto leds = std::make_unique<LedBuffers>();
  const auto sims = test::startControllers(*leds, kAddresses, test::HallDisplays::None,
                                           [](sim::SimControllerConfig& c) { c.replyPort = 0; });
  if (sims.empty()) {
    std::fprintf(stderr, "cannot start simulated controllers on %s and %s\n", kAddresses[0], kAddresses[1]);
    return false;
  }
  QueuedHandover handover;
  ManualClock clock(fromCivil(2016, 5, 12, 10, 0));
  EventPump pump;
  pump.processEvents = [&] { handover.runPending(); };
  DisplayLink link(*leds, handover, clock, pump, test::loopbackLink(sims));
  if (!test::startLinkWithReplies(link, sims)) return false;
  testing::FakeProgressWindow progress;
  ConnectionTest test(link, *leds, progress, pump);

  std::vector<double> ms;
  int failed = 0;
  for (int i = 0; i < answered; ++i) {
    const auto t0 = steady_clock::now();
    if (!test.LedConnect(1, 1)) ++failed;
    ms.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
  }
  bool ok = report("connection test, answered attempt: median", percentile(ms, 0.5), "ms",
                   percentile(ms, 0.5) < 20, "< 20 ms");
  ok &= report("connection test, answered attempt: p99", percentile(ms, 0.99), "ms",
               percentile(ms, 0.99) < 20, "< 20 ms");
  ok &= report("connection test, unanswered attempts among answered", failed, "", failed == 0, "0");

  sims[1]->setFault({sim::Fault::Drop});
  const auto t0 = steady_clock::now();
  const bool answeredSilent = test.LampTest(2);
  const double s = duration<double>(steady_clock::now() - t0).count();
  // 3000 passes of a 1 ms sleep: the count bounds the wait, so oversleeping lengthens it.
  ok &= report("silent controller: lamp test of three attempts", s, "s",
               !answeredSilent && s >= 3.0 && s <= 4.5, "3.0 .. 4.5 s, red");
  return ok;
}

void pump(milliseconds d) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < d.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The whole main window with the preferences window open across an hour, then closed.
bool hallDisplays() {
  const test::TempFolder dir;
  const std::uint16_t replyPort = 0;
  auto sims = startSims({"127.0.0.65", "127.0.0.66", "127.0.0.67"}, replyPort);
  if (!test::writeStationFolder(
          dir.path(),
          {.settings = "WeatherHost=\nLED1_IP=127.0.0.65\nLED2_IP=127.0.0.66\nLED3_IP=127.0.0.67\n"
                       "LEDBIG1_IP=127.0.0.65\nLEDBIG2_IP=127.0.0.66\n",
           .timetable = test::StationTimetable::copyOf(PELORIN_DEMO_TIMETABLE)})) {
    std::fprintf(stderr, "cannot write the station's folder in %s\n", dir.path().c_str());
    return false;
  }

  // 10:59:43: the window opens at about 10:59:59 and stays open across 11:00.
  SystemClock clock(fromCivil(2016, 5, 12, 10, 59, 43));
  StationOptions options = test::loopbackStation(test::stationSettings(dir.path()), sims.front()->port());
  options.internetCheck = [] { return false; };
  Station station(clock, options);
  TMainForm form(station.mainWindow(), MainFormHooks{.exitQuestion = [] { return true; }});
  testing::FakeMessageBoxes boxes;
  testing::FakeFileDialogs files;
  testing::FakeProgressWindow progress;
  EventPump prefsPump;
  prefsPump.processEvents = [] { QCoreApplication::processEvents(); };
  const Station::PreferencesParts parts = station.preferences();
  PrefsContext context{parts.link, parts.leds, parts.settings, progress, boxes, files, prefsPump};
  context.displays = &parts.displays;
  TFormPrefs prefs(context, &form);
  station.start();
  form.show();
  pump(16000ms);  // the send timer runs from the fifth main tick
  // The same window's cadence before the preferences window opens, for comparison.
  std::vector<double> gapsBefore;
  {
    std::vector<steady_clock::time_point> a;
    for (const auto& d : sims[0]->received())
      if (word(d.bytes) == "ASCREEN") a.push_back(d.at);
    for (std::size_t i = 1; i < a.size(); ++i)
      gapsBefore.push_back(duration<double, std::milli>(a[i] - a[i - 1]).count());
  }

  std::size_t during = 0, pushes = 0;
  PrefsOpener opener;
  opener.LEDPen = &parts.colours.LEDPen;
  opener.LEDBack = &parts.colours.LEDBack;
  QTimer::singleShot(0, &prefs, [&] {
    pump(100ms);
    for (auto& s : sims) s->clearReceived();
    // An upload's phases inside the open window: the main timer held, then running again while
    // the window stays open (the hour's push goes out), the hall images still.
    prefs.upgradeView().unOrVisible(false);
    pump(1000ms);
    prefs.upgradeView().unOrVisible(true);
    pump(4000ms);
    for (int n = 0; n < 3; ++n)
      for (const auto& d : sims[static_cast<std::size_t>(n)]->received()) {
        const std::string w = word(d.bytes);
        if (w.size() == 7 && w.ends_with("SCREEN")) ++during;
        if (w == "SDTI" || w == "SPWMTAB" || w == "SHOWNOP") ++pushes;
      }
    for (auto& s : sims) s->clearReceived();
    prefs.close();
  });
  OpenPreferences(prefs, opener);
  const auto closed = steady_clock::now();  // the closing push has gone, the timers are back
  std::vector<steady_clock::time_point> stripA;
  const auto until = closed + 12s;
  while (steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  for (const auto& d : sims[0]->received())
    if (word(d.bytes) == "ASCREEN") stripA.push_back(d.at);
  const double first = stripA.empty() ? 1e9 : duration<double, std::milli>(stripA.front() - closed).count();
  // The cadence from 2 s after closing (the hour push deferred from the open window comes first).
  std::vector<double> gaps;
  for (std::size_t i = 1; i < stripA.size(); ++i) {
    if (stripA[i - 1] < closed + 2s) continue;
    gaps.push_back(duration<double, std::milli>(stripA[i] - stripA[i - 1]).count());
  }
  for (std::size_t i = 1; i < stripA.size(); ++i) {
    const double gap = duration<double, std::milli>(stripA[i] - stripA[i - 1]).count();
    if (gap > 100)
      std::printf("  (gap %.1f ms at %.0f ms after closing)\n", gap,
                  duration<double, std::milli>(stripA[i] - closed).count());
  }

  bool ok = report("window open (5 s, across 11:00, upload scope): hall strips", static_cast<double>(during),
                   "", during == 0, "0");
  // The clock display's time and the push to both halls: 1 + 2 x 3 datagrams, each twice but the time.
  ok &= report("window open, after the upload: hour push (SDTI/SPWMTAB/SHOW)", static_cast<double>(pushes),
               "", pushes == 13, "13");
  ok &= report("after closing: first hall image", first, "ms", first <= 500, "<= 500 ms");
  report("before opening (about 11 s): hall image period median", percentile(gapsBefore, 0.5), "ms", true,
         "for comparison");
  report("before opening: hall image period p99", percentile(gapsBefore, 0.99), "ms", true, "for comparison");
  ok &= report("after closing (from 2 s on, 10 s): hall image period median", percentile(gaps, 0.5), "ms",
               std::abs(percentile(gaps, 0.5) - 90) <= 0.9, "90 ms +-1%");
  ok &= report("after closing: hall image period p99", percentile(gaps, 0.99), "ms",
               percentile(gaps, 0.99) < 100, "< 100 ms");
  form.close();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const test::TempFolder home;
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  QApplication app(argc, argv);
  const int answered = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  bool ok = connectionTest(answered);
  ok &= hallDisplays();
  return ok ? 0 : 1;
}
