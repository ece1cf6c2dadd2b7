// editing_cadence [SECONDS=20]: the hall-image cadence while the operator works in the timetable
// window. The main window runs in-process offscreen against simulated controllers on loopback,
// with a full timetable of 1024 runs; the timetable window is opened again and again, and while
// it is open the timetable is sorted by changing columns and filtered by changing items every
// 250 ms; each close replaces the timetable, saves it (on the saver's thread) and rebuilds the
// schedules. Reports the period between hall images (strip A at hall display 1).

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "app/main_form.h"
#include "core/data_files.h"
#include "editors/rozklad_form.h"
#include "editors/timetable_fixture.h"
#include "sim_controller.h"
#include "support/fake_dialogs.h"
#include "support/station_folder.h"
#include "support/station_timers.h"
#include "support/temp_folder.h"

using namespace std::chrono;

namespace {

// Each processEvents call is capped at 5 ms so elapsed time is checked often; the callback fires
// once elapsed passes 250, 500, 750 ms and so on, and since next only grows by 250 per call, a
// callback that ran long is followed by back-to-back calls until the schedule catches up.
void pumpFor(milliseconds d, const std::function<void()>& every250ms = {}) {
  QElapsedTimer t;
  t.start();
  qint64 next = 250;
  while (t.elapsed() < d.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (every250ms && t.elapsed() >= next) {
      every250ms();
      next += 250;
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The folder and both variables exist before QApplication is made, so the settings and runtime
  // paths point inside the temporary folder.
  const pelorin::test::TempFolder dir;
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir.path() / "runtime").c_str(), 1);
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  // The second argument must be exactly "idle"; anything else runs the editing loop.
  const bool idle =
      argc > 2 && std::string(argv[2]) == "idle";  // the same run without editing, for comparison

  static constexpr const char* kAddresses[] = {"127.0.0.50", "127.0.0.51", "127.0.0.52"};
  const auto sims = pelorin::sim::SimController::startOnOnePort(
      kAddresses, [](pelorin::sim::SimControllerConfig& c) { c.replyPort = 0; });
  // An empty list means the simulated controllers could not start.
  if (sims.empty()) return 1;
  auto table = pelorin::testing::makeRozklad(pelorin::RelacjaMax);
  // A fixed seed gives the same timetable on every run.
  std::mt19937 rng(5);
  for (int p = 1; p <= pelorin::RelacjaMax; ++p) {
    pelorin::srelacja& r = table->slot(p);
    r.numerkursu.setUtf8("Kurs " + std::to_string(rng() % 5000));
    r.text_to.setUtf8("Cel " + std::to_string(rng() % 300) + std::string(30, 'x'));
    r.uwagi.setUtf8(std::string(120, 'u') + std::to_string(rng() % 100));
    r.time = static_cast<std::uint16_t>(rng() % 1440);
    r.peron = static_cast<std::uint8_t>(rng() % 9);
    // Bays are 0..8, so each day of every year holds either the run's bay plus one (1..9) or 0,
    // with even odds.
    for (auto& y : r.rok) y.fill(static_cast<std::uint8_t>(rng() % 2 ? r.peron + 1 : 0));
  }
  if (!pelorin::test::writeStationFolder(
          dir.path(),
          {.settings = "WeatherHost=\n", .timetable = pelorin::test::StationTimetable::saved(*table)}))
    return 1;

  pelorin::ManualClock clock(pelorin::fromCivil(2016, 5, 12, 8, 10, 0));
  pelorin::testing::FakeMessageBoxes boxes;
  pelorin::testing::FakeFileDialogs files;
  pelorin::StationOptions options =
      pelorin::test::loopbackStation(pelorin::test::stationSettings(dir.path()), sims.front()->port());
  options.internetCheck = [] { return false; };
  pelorin::Station station(clock, options);
  station.setMessageBoxes(&boxes);

  int step = 0;
  double longestStep = 0;
  const int columns[] = {pelorin::cNazwa, pelorin::cCzas, pelorin::cCel, pelorin::cUwagi, pelorin::cPeron};
  QElapsedTimer around;
  double longestOpen = 0, longestClose = 0;
  // Null until the window is made after the form; the hook below dereferences it, which is only
  // reached through EdytorKursowClick in the loop, after the pointer is set.
  pelorin::TFormRozklad* timetable = nullptr;  // made below, the main window its parent
  pelorin::MainFormHooks hooks;
  hooks.exitQuestion = [] { return true; };
  // The opening time counts from the restart just before EdytorKursowClick to the first paint; the
  // window then stays open for 3 s of sort and filter steps, about twelve of them, and the restart
  // after hide makes the close time count only what EdytorKursowClick does after the hook returns.
  hooks.openTimetable = [&](pelorin::sRozklad& working) {
    pelorin::TFormRozklad& window = *timetable;
    window.openOn(working);
    window.show();
    QCoreApplication::processEvents();
    longestOpen = std::max(longestOpen, around.nsecsElapsed() / 1e6);
    pumpFor(3s, [&] {
      QElapsedTimer t;
      t.start();
      // Columns cycle by 5, filter items by 12 and bay items by 10, so successive steps keep
      // meeting new combinations.
      window.model().rbClick(columns[step % 5]);
      window.model().cbKursChange(step % 12);
      window.model().cbPeronChange(step % 10);
      ++step;
      // Only the synchronous model calls are timed, not the painting that follows in later event
      // processing.
      longestStep = std::max(longestStep, t.nsecsElapsed() / 1e6);
    });
    window.hide();
    around.restart();
  };
  pelorin::TMainForm form(station.mainWindow(), std::move(hooks));
  // Declared after the form, this local is destroyed first, so the parent form never deletes it.
  pelorin::TFormRozklad window(clock, boxes, files, {}, &form);
  timetable = &window;
  station.start();
  form.show();
  // Started by hand here.
  pelorin::StationTimers::send(station).start();  // as from the fifth main tick
  form.updateMenus();

  // One second to settle, then the received list is cleared so only the measured part yields
  // periods.
  pumpFor(1s);
  sims[0]->clearReceived();
  QElapsedTimer total;
  total.start();
  int saves = 0;
  // The time limit is checked only between cycles of about 3.5 s each (3 s open, 500 ms pause), so
  // a run can go past the asked seconds by up to one cycle.
  while (total.elapsed() < seconds * 1000) {
    if (idle) {
      pumpFor(500ms);
      continue;
    }
    around.restart();
    form.EdytorKursowClick();
    longestClose = std::max(longestClose, around.nsecsElapsed() / 1e6);
    ++saves;
    pumpFor(500ms);
  }
  // Pending saves on the saver's thread finish before the received datagrams are read.
  station.waitForSaves();
  const auto received = sims[0]->received();

  std::vector<double> periods;
  std::optional<steady_clock::time_point> last;
  for (const auto& d : received) {
    // Only datagrams starting with "ASCREEN" count; each period is the gap to the previous such
    // one, so n arrivals give n - 1 periods.
    if (d.bytes.size() < 7 || std::string(d.bytes.begin(), d.bytes.begin() + 7) != "ASCREEN") continue;
    if (last) periods.push_back(duration<double, std::milli>(d.at - *last).count());
    last = d.at;
  }
  if (periods.size() < 10) {
    std::fprintf(stderr, "too few hall images: %zu\n", periods.size());
    return 1;
  }
  std::sort(periods.begin(), periods.end());
  // Index is p times (n - 1) rounded down: with 101 periods, p99 is index 99, the second largest.
  const auto pct = [&](double p) {
    return periods[static_cast<std::size_t>(p * static_cast<double>(periods.size() - 1))];
  };
  std::printf("edits: %d sort/filter steps, %d closes with save and rebuild, save failures shown: %zu\n",
              step, saves, boxes.shown.size());
  std::printf(
      "longest opening (copy, list, first paint): %.2f ms; longest close (take, save copy, rebuild, redraw): "
      "%.2f ms\n",
      longestOpen, longestClose);
  std::printf("longest sort+filter step on the window thread: %.2f ms\n", longestStep);
  std::printf("hall images: %zu periods\n", periods.size());
  std::printf("period ms: median %.2f  p90 %.2f  p99 %.2f  max %.2f  min %.2f\n", pct(0.5), pct(0.9),
              pct(0.99), periods.back(), periods.front());
  // The exitQuestion hook answers true, so the close goes ahead without a box.
  form.close();
  return 0;
}
