#pragma once
// The real program, offscreen, against three simulated controllers on loopback (hall displays 1
// and 2, the clock display), each run in a temporary folder of its own: settings, runtime and
// data folders inside it. Shared by the program tests.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/loopback.h"
#include "platform/temp_folder.h"
#include "sim_controller.h"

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
    replyPort_ = test::freeUdpPort();
    for (const char* address : {"127.0.0.50", "127.0.0.51", "127.0.0.52"}) {
      sim::SimControllerConfig c;
      c.address = address;
      c.port = controllers_.empty() ? 0 : controllers_.front()->port();
      c.replyPort = replyPort_;
      controllers_.push_back(SimController::start(c));
      if (!controllers_.back()) throw std::runtime_error(std::string("cannot bind ") + address);
    }
    fs::create_directories(dir_.path() / "cfg" / "PelorinZBR");
    fs::create_directories(dir_.path() / "data");
    fs::create_directories(dir_.path() / "run");
    fs::permissions(dir_.path() / "run", fs::perms::owner_all);
    fs::copy_file(PELORIN_DEMO_TIMETABLE, dir_.path() / "data" / "Rozklad.ZBR");
    fs::copy_file(PELORIN_DEMO_FLASH, dir_.path() / "data" / "Flash.ZBR");
    std::ofstream ini(dir_.path() / "cfg" / "PelorinZBR" / "PelorinZBR.ini");
    ini << "[text]\nProgramPath=" << (dir_.path() / "data").string() << "\nWeatherHost=\n" << extraSettings;
  }
  ~Station() {
    for (const pid_t pid : pids_) stop(pid);
  }

  struct Run {
    std::string stderrName = "stderr.txt";
    // Replace the controller and reply port options (an empty list: the station's own).
    std::optional<std::vector<std::string>> arguments;
    std::vector<std::string> extraArguments;                       // after those
    std::vector<std::pair<std::string, std::string>> environment;  // set after the station's own
  };

  // Starts a copy of the program at `startTime`; its standard error goes to `run.stderrName`.
  pid_t startProgram(const std::string& startTime, const std::string& stderrName = "stderr.txt") {
    Run run;
    run.stderrName = stderrName;
    return startProgram(startTime, run);
  }
  pid_t startProgram(const std::string& startTime, const Run& run) {
    const fs::path err = dir_.path() / run.stderrName;
    std::vector<std::string> args = {PELORIN_PROGRAM};
    if (run.arguments) {
      args.insert(args.end(), run.arguments->begin(), run.arguments->end());
    } else {
      args.insert(args.end(), {"--controller-port", std::to_string(controllers_.front()->port()),
                               "--reply-port", std::to_string(replyPort_)});
    }
    args.insert(args.end(), run.extraArguments.begin(), run.extraArguments.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_CONFIG_HOME", (dir_.path() / "cfg").c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (dir_.path() / "run").c_str(), 1);
      ::setenv("PELORIN_LOCK_FILE", (dir_.path() / "run" / "PelorinTS.lock").c_str(),
               1);  // not the computer's
      ::setenv("HOME", dir_.path().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("PELORIN_START_TIME", startTime.c_str(), 1);
      for (const auto& [name, value] : run.environment) ::setenv(name.c_str(), value.c_str(), 1);
      if (std::freopen(err.c_str(), "w", stderr) == nullptr) ::_exit(126);
      if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(PELORIN_PROGRAM, argv.data());
      ::_exit(127);
    }
    pids_.push_back(pid);
    return pid;
  }

  // Ends a copy as the end of the desktop session does (SIGTERM) and waits for it.
  static void stop(pid_t pid) {
    if (::kill(pid, SIGTERM) == 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }

  // The exit status of a copy that ends by itself within `timeout`; nothing when it is still
  // running then (it is killed).
  static std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return std::nullopt;
      }
      std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  [[nodiscard]] const fs::path& dir() const { return dir_.path(); }

  [[nodiscard]] SimController& controller(int n) { return *controllers_[static_cast<std::size_t>(n - 1)]; }
  [[nodiscard]] std::string readFile(const std::string& name) const {
    std::ifstream in(dir_.path() / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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
  std::uint16_t replyPort_ = 0;
  std::vector<std::unique_ptr<SimController>> controllers_;
  std::vector<pid_t> pids_;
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
