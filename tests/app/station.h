#pragma once
// The real program, offscreen, against three simulated controllers on loopback (hall displays 1
// and 2, the clock display), each run in a temporary folder of its own: settings, runtime and
// data folders inside it. The program takes the controllers' replies on a port the system
// chooses, which it says once bound; the controllers answer there from then on. Shared by the
// program tests.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ini_file.h"
#include "platform/unique_fd.h"
#include "sim_controller.h"
#include "support/program_process.h"
#include "support/sim_marker.h"
#include "support/temp_folder.h"

namespace pelorin::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sim::ReceivedDatagram;
using sim::SimController;

inline std::string commandWord(const ReceivedDatagram& d) { return sim::leadingWord(d.bytes); }

inline bool isStrip(const std::string& word) { return word.size() == 7 && word.substr(1) == "SCREEN"; }

// Three controllers (hall displays 1 and 2, the clock display) and one program run.
class Station {
 public:
  explicit Station(const std::string& extraSettings = {}) {
    for (const char* address : {"127.0.0.50", "127.0.0.51", "127.0.0.52"}) {
      sim::SimControllerConfig c;
      c.address = address;
      c.port = controllers_.empty() ? 0 : controllers_.front()->port();
      c.replyPort = 0;  // none until a program says its reply port
      controllers_.push_back(SimController::start(c));
      if (!controllers_.back()) throw std::runtime_error(std::string("cannot bind ") + address);
    }
    fs::create_directories(dir_.path() / "cfg" / "PelorinZBR");
    fs::create_directories(dir_.path() / "data");
    fs::copy_file(PELORIN_DEMO_TIMETABLE, dir_.path() / "data" / "Rozklad.ZBR");
    fs::copy_file(PELORIN_DEMO_FLASH, dir_.path() / "data" / "Flash.ZBR");
    std::ofstream ini(dir_.path() / "cfg" / "PelorinZBR" / "PelorinZBR.ini");
    ini << "[text]\nProgramPath=" << (dir_.path() / "data").string() << "\nWeatherHost=\n" << extraSettings;
  }
  ~Station() {
    for (const pid_t pid : pids_) stopProgram(pid);
  }

  struct Run {
    std::string stderrName = "stderr.txt";
    // Replace the controller and reply port options (unset: the station's own, and the start
    // waits until the program says its reply port).
    std::optional<std::vector<std::string>> arguments;
    std::vector<std::string> extraArguments;                       // after those
    std::vector<std::pair<std::string, std::string>> environment;  // set after the station's own
    bool withoutFileOverride = false;                              // see ProgramLaunch
  };

  // Starts a copy of the program at `startTime`; its standard error goes to `run.stderrName`. With
  // the station's own options it returns once the copy said its reply port (handed to the
  // controllers) or ended; a copy that runs on without saying it fails the test.
  pid_t startProgram(const std::string& startTime, const std::string& stderrName = "stderr.txt") {
    Run run;
    run.stderrName = stderrName;
    return startProgram(startTime, run);
  }
  pid_t startProgram(const std::string& startTime, const Run& run) {
    ProgramLaunch launch;
    launch.folder = dir_.path();
    launch.stderrFile = dir_.path() / run.stderrName;
    launch.startTime = startTime;
    if (run.arguments) {
      launch.arguments = *run.arguments;
    } else {
      // Every listening port the system's choice: copies side by side (and a program the computer
      // runs) never meet on the console's or the status page's port.
      launch.arguments = {"--controller-port", std::to_string(controllers_.front()->port()),
                          "--reply-port",      "0",
                          "--console-port",    "0",
                          "--status-port",     "0"};
    }
    launch.arguments.insert(launch.arguments.end(), run.extraArguments.begin(), run.extraArguments.end());
    launch.environment = run.environment;
    launch.withoutFileOverride = run.withoutFileOverride;
    const pid_t pid = startProgramProcess(launch);
    pids_.push_back(pid);
    stderrFiles_[pid] = launch.stderrFile;
    if (!run.arguments) {
      if (const auto port = saidPort(pid, "controller replies")) {
        for (const auto& c : controllers_) c->setReplyPort(*port);
      } else if (!programEnded(pid)) {
        ADD_FAILURE() << "the program did not say its reply port:\n" << readFile(run.stderrName);
      }
    }
    return pid;
  }

  // The port copy `pid` said it took for `service` ("status page", "remote console", "controller
  // replies"), once it says it; nothing when it ended without saying it, or after kProgramDeadline.
  [[nodiscard]] std::optional<std::uint16_t> saidPort(pid_t pid, std::string_view service) const {
    const auto file = stderrFiles_.find(pid);
    if (file == stderrFiles_.end()) return std::nullopt;
    return test::saidPort(file->second, pid, service);
  }

  // Ends a copy as the end of the desktop session does (SIGTERM) and waits for it (killed after
  // kProgramDeadline).
  static void stop(pid_t pid) { stopProgram(pid); }

  // The exit status of a copy that ends by itself within `timeout`; nothing when it is still
  // running then (it is killed).
  static std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds timeout) {
    return waitProgramExit(pid, timeout);
  }

  [[nodiscard]] const fs::path& dir() const { return dir_.path(); }

  [[nodiscard]] SimController& controller(int n) { return *controllers_[static_cast<std::size_t>(n - 1)]; }
  // A file of the station's folder; empty when it cannot be read.
  [[nodiscard]] std::string readFile(const std::string& name) const {
    return readWholeFile(dir_.path() / name).value_or(std::string());
  }

  // The datagrams but the image strips and the test's markers that controller n received:
  // command words and arrival.
  [[nodiscard]] std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> commands(int n) {
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> out;
    for (const auto& d : receivedButMarkers(controller(n))) {
      const std::string word = commandWord(d);
      if (!isStrip(word)) out.emplace_back(word, d.at);
    }
    return out;
  }

  // Has every controller's thread take what reached its socket so far (see sim_marker.h).
  [[nodiscard]] bool controllersCaughtUp() {
    return std::all_of(controllers_.begin(), controllers_.end(),
                       [](const auto& c) { return markerFromTest(*c); });
  }

 private:
  test::TempFolder dir_;
  std::vector<std::unique_ptr<SimController>> controllers_;
  std::vector<pid_t> pids_;
  std::map<pid_t, fs::path> stderrFiles_;
};

// A UDP socket on the broadcast address of 127.0.0.1's /24, on a port the system chooses: where a
// program with "DisplayNetwork=127.0.0" and this port as its presence port broadcasts its
// presence, once at the end of every main tick.
class PresenceListener {
 public:
  PresenceListener() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.255", &a.sin_addr);
    ok_ = ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t len = sizeof a;
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // The next datagram; empty when none came within `timeout`.
  [[nodiscard]] std::string receive(std::chrono::milliseconds timeout) const {
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return {};
    std::array<char, 256> buffer{};
    const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
  }
  // Drops what came so far.
  void drain() const {
    while (!receive(std::chrono::milliseconds(0)).empty()) {
    }
  }

 private:
  UniqueFd fd_;
  bool ok_ = false;
  std::uint16_t port_ = 0;
};

// Lit pixels of a hall display's scroll window (the rows above its clock line).
inline int litInScrollWindow(const HallScreen& s) {
  int lit = 0;
  for (const auto& column : s) {
    for (int y = 0; y <= iLEDBIGY; ++y) lit += column[static_cast<std::size_t>(y)] != 0 ? 1 : 0;
  }
  return lit;
}

inline bool anyLit(const HallScreen& s) {
  for (const auto& column : s)
    for (const auto p : column)
      if (p != 0) return true;
  return false;
}

// A countdown of the program's own time from something it said or sent (its reply port is said
// once its main timer runs; the first tick sets the clock display): `programTime` as its timers
// count it, and on top room for two busy cores under the sanitizers, which only a program that
// never gets there waits out.
[[nodiscard]] inline std::chrono::milliseconds countdown(std::chrono::milliseconds programTime) {
  return programTime + std::chrono::milliseconds(30'000);
}

// The clock display's first setting: the program's time at its first tick (which is a new hour).
// Nothing when none came within kProgramDeadline.
[[nodiscard]] inline std::optional<sDateTime> firstClockSetting(const SimController& clockDisplay) {
  std::optional<sDateTime> first;
  const auto until = std::chrono::steady_clock::now() + kProgramDeadline;
  while (!(first = clockDisplay.clock()) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  return first;
}

// Seconds of the day of a clock setting.
[[nodiscard]] inline std::chrono::seconds secondOfDay(const sDateTime& t) {
  return std::chrono::seconds(t.hour * 3600 + t.minute * 60 + t.second);
}

// "2016-05-12Thh:mm:ss" at `at` seconds of that day.
[[nodiscard]] inline std::string startTimeAt(std::chrono::seconds at) {
  char text[32];
  std::snprintf(text, sizeof text, "2016-05-12T%02d:%02d:%02d", static_cast<int>(at / 1h),
                static_cast<int>(at % 1h / 1min), static_cast<int>(at % 1min / 1s));
  return text;
}

// For a test whose first tick must come before `boundary` (seconds of the day) however long the
// start takes: `start(startTime)` makes a copy starting at that time, `lead` before the boundary,
// and returns its first clock setting (nothing when none came). A copy whose first tick came too
// late is replaced by one with a lead of twice what its start took. The first tick of the copy
// that made it; nothing when a copy never ticked, or the starts kept getting longer.
template <class Start>
[[nodiscard]] std::optional<sDateTime> firstTickBefore(std::chrono::seconds boundary,
                                                       std::chrono::seconds lead, Start start) {
  while (lead < 10min) {
    const std::optional<sDateTime> first = start(startTimeAt(boundary - lead));
    if (!first || secondOfDay(*first) < boundary) return first;
    const auto took = secondOfDay(*first) - (boundary - lead);
    lead = 2 * took + 4s;
  }
  return std::nullopt;
}

// Waits until `done` or `timeout`.
template <class F>
bool waitFor(F done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace pelorin::test
