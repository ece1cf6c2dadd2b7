// console_screenshot: asks the remote console for screenshots at a steady rate and reports how
// long each reply took and, in process, how long each capture held the window thread and how
// the 10 ms send timer kept its step meanwhile.
//
//   console_screenshot --inprocess DATA_FOLDER [--seconds 60] [--rate 10]
//   console_screenshot --port PORT [--seconds 60] [--rate 10]
//
// --inprocess runs the main window offscreen on DATA_FOLDER (Rozklad.ZBR, Flash.ZBR) with its
// timers, display link aimed at a silent loopback port, and a console whose captures are timed.
// --port asks the console of a program already running on this computer (it must serve 127.0.0.1).

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/console_bridge.h"
#include "app/main_form.h"
#include "console_client.h"
#include "platform/qt_handover.h"
#include "support/station_folder.h"
#include "support/station_timers.h"

using namespace std::chrono_literals;
using pelorin::bench::SteadyClock;

namespace {

// The console's window side as the program's, with each capture on the window thread timed.
class TimedWindow final : public pelorin::ConsoleWindow {
 public:
  TimedWindow(pelorin::ConsoleBridge& bridge, pelorin::WindowThreadHandover& handover)
      : bridge_(bridge), handover_(handover) {}
  std::optional<std::vector<std::uint8_t>> screenshot(std::stop_token cancel) override {
    QImage picture;
    double held = 0;
    const bool ran = handover_.runAndWait(
        [&] {
          const auto t0 = SteadyClock::now();
          picture = bridge_.capture();
          held = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
        },
        cancel);
    if (!ran) return std::nullopt;
    {
      std::lock_guard lock(mutex_);
      holds_.push_back(held);
    }
    auto jpeg = pelorin::encodeJpeg(picture);
    if (jpeg.empty()) return std::nullopt;
    return jpeg;
  }
  void click(pelorin::ClickPoint, pelorin::MouseButton, std::stop_token) override {}
  void keyPress(std::uint8_t, std::stop_token) override {}
  std::vector<double> holds() {
    std::lock_guard lock(mutex_);
    return holds_;
  }

 private:
  pelorin::ConsoleBridge& bridge_;
  pelorin::WindowThreadHandover& handover_;
  std::mutex mutex_;
  std::vector<double> holds_;
};

// Screenshot requests every 1/rate s for `seconds`; reply times of the complete ones.
std::vector<double> requestScreenshots(std::uint16_t port, int seconds, int rate, std::size_t* bytes,
                                       int* failed) {
  std::vector<double> replies;
  const auto message = pelorin::frameMessage({pelorin::ProtoJPG, pelorin::CMD_Get, 0, 0, 0});
  const auto period = std::chrono::microseconds(1'000'000 / rate);
  auto next = SteadyClock::now();
  const auto end = next + std::chrono::seconds(seconds);
  while (next < end) {
    const auto t = pelorin::bench::timedRequest(port, "127.0.0.1", message);
    if (t && t->bytes > 16) {
      replies.push_back(t->ms);
      *bytes = t->bytes;
    } else {
      ++*failed;
    }
    next += period;
    std::this_thread::sleep_until(next);
  }
  return replies;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  std::uint16_t port = 0;
  int seconds = 60;
  int rate = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--inprocess") == 0) data = argv[i + 1];
    if (std::strcmp(argv[i], "--port") == 0) port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--rate") == 0) rate = std::clamp(std::atoi(argv[i + 1]), 1, 100);
  }
  if (data.empty() == (port == 0)) {
    std::fprintf(
        stderr,
        "usage: console_screenshot (--inprocess DATA_FOLDER | --port PORT) [--seconds N] [--rate N]\n");
    return 2;
  }
  std::size_t bytes = 0;
  int failed = 0;
  if (port != 0) {
    const auto replies = requestScreenshots(port, seconds, rate, &bytes, &failed);
    std::printf("screenshots: %d failed, %zu bytes each\n", failed, bytes);
    pelorin::bench::printPercentiles("reply", replies);
    return failed == 0 ? 0 : 1;
  }

  namespace fs = std::filesystem;
  char folderTemplate[] = "/tmp/console-screenshot.XXXXXX";
  const fs::path dir = ::mkdtemp(folderTemplate);
  fs::create_directories(dir / "settings");
  std::ofstream(dir / "settings" / "PelorinZBR.ini")
      << "[text]\nProgramPath=" << fs::absolute(data).string() << "\nWeatherHost=\n"
      << "[number]\nccPeron1=4\nccPeron2=1\nccPeron3=2\nccPeron4=4\nccPeron6=4\nccPeron8=4\n";
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
  ::setenv("HOME", dir.c_str(), 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  pelorin::SystemClock clock(pelorin::fromCivil(2016, 5, 12, 8, 10));
  // The controllers' port is the discard port, which nobody listens on.
  pelorin::StationOptions options = pelorin::test::loopbackStation(dir / "settings", 9);
  options.internetCheck = [] { return false; };
  pelorin::Station station(clock, options);
  pelorin::TMainForm form(station.mainWindow(), pelorin::MainFormHooks{.exitQuestion = [] { return true; }});
  station.start();
  form.show();

  pelorin::QtWindowThreadHandover handover;
  pelorin::ConsoleBridge bridge(form, handover, {});
  TimedWindow timed(bridge, handover);
  pelorin::TodaySchedules unused;
  pelorin::ConsoleServerConfig config;
  config.address = "127.0.0.1";
  config.port = 0;
  pelorin::ConsoleServer::Services s;
  s.window = &timed;
  s.handover = &handover;
  s.schedules = &unused;
  auto server = pelorin::ConsoleServer::start(config, std::move(s));
  if (!server) return 1;
  server->setPeers(pelorin::parseConsolePeers("127.0.0.1"));

  // The send timer's steps, before and while the screenshots are asked for.
  std::vector<double> stepsBefore;
  std::vector<double> stepsDuring;
  std::atomic<bool> during = false;
  QElapsedTimer sinceStep;
  bool stepping = false;
  QObject::connect(&pelorin::StationTimers::send(station), &QTimer::timeout, [&] {
    if (stepping)
      (during ? stepsDuring : stepsBefore).push_back(static_cast<double>(sinceStep.nsecsElapsed()) / 1e6);
    stepping = true;
    sinceStep.start();
  });

  std::vector<double> replies;
  std::atomic<bool> done = false;
  std::thread client([&] {
    std::this_thread::sleep_for(12s);  // the send timer runs from the fifth main tick on
    during = true;
    replies = requestScreenshots(server->port(), seconds, rate, &bytes, &failed);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  client.join();
  handover.shutDown();
  server.reset();

  std::printf("window %dx%d, screenshots: %d failed, %zu bytes each\n", form.width(), form.height(), failed,
              bytes);
  pelorin::bench::printPercentiles("window thread held by capture", timed.holds());
  pelorin::bench::printPercentiles("reply", replies);
  pelorin::bench::printPercentiles("send timer step, without screenshots", stepsBefore);
  pelorin::bench::printPercentiles("send timer step, with screenshots", stepsDuring);
  fs::remove_all(dir);
  return failed == 0 ? 0 : 1;
}
