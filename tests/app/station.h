#pragma once
// The real program, offscreen, against three simulated controllers on loopback (hall displays 1
// and 2, the clock display), each run in a temporary folder of its own: settings, runtime and
// data folders inside it. The program takes the controllers' replies on a port the system
// chooses, which it says once bound; the controllers answer there from then on. Shared by the
// program tests.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "sim_controller.h"
#include "support/program_process.h"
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
  // replies"), once it says it; nothing when it ended without saying it, or after 20 s.
  [[nodiscard]] std::optional<std::uint16_t> saidPort(pid_t pid, std::string_view service) const {
    const auto file = stderrFiles_.find(pid);
    if (file == stderrFiles_.end()) return std::nullopt;
    return test::saidPort(file->second, pid, service);
  }

  // Ends a copy as the end of the desktop session does (SIGTERM) and waits for it (killed after 20 s).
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

  // The datagrams but the image strips that controller n received: command words and arrival.
  [[nodiscard]] std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> commands(int n) {
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> out;
    for (const auto& d : controller(n).received()) {
      const std::string word = commandWord(d);
      if (!isStrip(word)) out.emplace_back(word, d.at);
    }
    return out;
  }

 private:
  test::TempFolder dir_;
  std::vector<std::unique_ptr<SimController>> controllers_;
  std::vector<pid_t> pids_;
  std::map<pid_t, fs::path> stderrFiles_;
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
