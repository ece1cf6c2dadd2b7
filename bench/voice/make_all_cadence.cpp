// make_all_cadence: the dispatcher's "Twórz ALL" over the first N runs of a timetable, inside
// the running program (main window and dispatcher offscreen, simulated hall displays on
// loopback), timed, with the period between hall images while it runs and before it.
//
//   make_all_cadence DATA_FOLDER [RUNS=100]
//
// DATA_FOLDER holds Rozklad.ZBR and Flash.ZBR; they are copied to a temporary folder, where the
// files are made.

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "core/data_files.h"
#include "editors/dispatcher_form.h"
#include "sim_controller.h"
#include "station/station.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// Runs Qt's event loop for the given time in passes of at most 5 ms each, so the station's timers
// and sockets keep being served while main waits; a plain sleep would stop the hall sends that are
// being measured.
void pump(milliseconds d) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < d.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Periods between strip A arrivals at a hall display, in ms.
std::vector<double> periods(const std::vector<pelorin::sim::ReceivedDatagram>& received) {
  std::vector<double> out;
  std::optional<steady_clock::time_point> last;
  for (const auto& d : received) {
    // Only datagrams whose first seven bytes are "ASCREEN" count; shorter ones are skipped before
    // the compare, so the string is never built past their end.
    if (d.bytes.size() < 7 || std::string(d.bytes.begin(), d.bytes.begin() + 7) != "ASCREEN") continue;
    // A period is the gap between two successive matches, so n matching datagrams give n-1
    // periods. They are sorted for the index lookup in report().
    if (last) out.push_back(duration<double, std::milli>(d.at - *last).count());
    last = d.at;
  }
  std::sort(out.begin(), out.end());
  return out;
}

void report(const char* what, const std::vector<double>& p) {
  // The empty case returns first, because size() - 1 would wrap round on an empty vector.
  if (p.empty()) {
    std::printf("%s: no hall images\n", what);
    return;
  }
  const auto at = [&](double q) {
    // The index is truncated: with 11 periods, the median is p[5] and p99 is p[9] (0.99 × 10 =
    // 9.9).
    return p[static_cast<std::size_t>(q * static_cast<double>(p.size() - 1))];
  };
  std::printf("%s: %zu periods, ms median %.2f  p99 %.2f  max %.2f\n", what, p.size(), at(0.5), at(0.99),
              p.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_all_cadence DATA_FOLDER [RUNS]\n");
    return 2;
  }
  const fs::path source = fs::absolute(argv[1]);
  // A count that atoi reads as 0 or less, text included, becomes 1.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;

  std::vector<std::unique_ptr<pelorin::sim::SimController>> sims;
  for (const char* address : {"127.0.0.50", "127.0.0.51", "127.0.0.52"}) {
    pelorin::sim::SimControllerConfig c;
    c.address = address;
    // The first controller takes any free port and the other two share it on their own addresses,
    // because the station is given one controller port for all of them.
    c.port = sims.empty() ? 0 : sims.front()->port();
    c.replyPort = 0;  // the station's, once it is bound
    sims.push_back(pelorin::sim::SimController::start(c));
    if (!sims.back()) return 1;
  }

  const pelorin::test::TempFolder folder;
  const fs::path& dir = folder.path();
  const fs::path data = dir / "data";
  fs::create_directories(data);
  fs::create_directories(dir / "cfg" / "PelorinZBR");
  fs::create_directories(dir / "run");
  // This folder becomes XDG_RUNTIME_DIR below, so it is given owner-only permissions.
  fs::permissions(dir / "run", fs::perms::owner_all);
  fs::copy_file(source / "Flash.ZBR", data / "Flash.ZBR");
  {
    auto rozklad = std::make_unique<pelorin::sRozklad>();
    if (!pelorin::LoadRozklad(source / "Rozklad.ZBR", *rozklad).ok()) return 1;
    // The timetable is cut to the first `runs` runs, or left whole when it has fewer, and saved
    // into the copy; the source folder is not written.
    rozklad->relacjacount = static_cast<std::uint16_t>(std::min(runs, rozklad->count()));
    if (!pelorin::SaveRozklad(data / "Rozklad.ZBR", *rozklad).ok()) return 1;
  }
  std::ofstream(dir / "cfg" / "PelorinZBR" / "PelorinZBR.ini")
      << "[text]\nProgramPath=" << data.string() << "\nWeatherHost=\n"
      << "[number]\nccPeron1=4\nccPeron2=1\nccPeron3=2\nccPeron4=4\nccPeron6=4\nccPeron8=4\n";
  ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("PELORIN_START_TIME", "2016-05-12T08:10:00", 1);
  // The working directory is restored at the end, before the temporary folder is destroyed on
  // return.
  fs::current_path(data);

  // QApplication keeps argc by reference and argv by pointer, so both live as long as the
  // application.
  int qargc = 1;
  char name[] = "make_all_cadence";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  const auto clock = pelorin::SystemClock::fromEnvironment();
  pelorin::StationOptions options;
  options.link.controllerPort = sims.front()->port();
  options.link.listenPort = "0";
  {
    // The scope ends the station, form and dispatcher before the working directory is reset.
    pelorin::Station station(*clock, options);
    pelorin::TMainForm form(station.mainWindow(),
                            pelorin::MainFormHooks{.exitQuestion = [] { return true; }});
    station.start();
    // The reply port is known only after start(), since the listen port "0" leaves the choice to
    // the system.
    for (auto& sim : sims) sim->setReplyPort(station.replyPort());
    form.show();
    pelorin::StderrMessageBoxes boxes;
    pelorin::NoFileDialogs dialogs;
    pelorin::voice::tTTS2MP3 service(PELORIN_ENCODER_FOLDER);
    const pelorin::Station::DispatcherParts parts = station.dispatcher();
    pelorin::TFormDyspozytor dispatcher(parts.timetable, parts.settings, boxes, dialogs,
                                        pelorin::serviceSound(service), pelorin::ErrorSink{}, &form);
    dispatcher.MakeLista();

    pump(8s);  // the send timer starts at the fifth main tick
    sims[0]->clearReceived();
    // The 5 s idle sample is taken only after the sends are running and earlier arrivals are
    // cleared.
    pump(5s);
    const auto idle = periods(sims[0]->received());

    sims[0]->clearReceived();
    const auto t0 = steady_clock::now();
    dispatcher.btnAllClick();
    dispatcher.waitUntilIdle();
    const double seconds = duration<double>(steady_clock::now() - t0).count();
    const auto busy = periods(sims[0]->received());
    int made = 0;
    // Slots are numbered from 1; a run counts as made once its playsound flag is set.
    for (int i = 1; i <= parts.timetable.count(); ++i) made += parts.timetable.slot(i).playsound ? 1 : 0;

    // max(1, made) keeps the per-run figure finite when no run was made.
    std::printf("Twórz ALL: %d runs made of %d in %.1f s (%.0f ms a run)\n", made, parts.timetable.count(),
                seconds, seconds * 1000 / std::max(1, made));
    report("hall cadence before", idle);
    report("hall cadence during Twórz ALL", busy);
  }
  fs::current_path("/");
  return 0;
}
