// The real program, offscreen, against simulated controllers on loopback: what reaches the hall
// displays and the clock display, and the one-copy rule.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "app/loopback.h"
#include "platform/temp_folder.h"
#include "sim_controller.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sim::ReceivedDatagram;
using sim::SimController;

std::string commandWord(const ReceivedDatagram& d) {
  std::string word;
  for (const auto b : d.bytes) {
    if (b < 'A' || b > 'Z') break;
    word.push_back(static_cast<char>(b));
  }
  return word;
}

bool isStrip(const std::string& word) { return word.size() == 7 && word.substr(1) == "SCREEN"; }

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

  // Starts a copy of the program at `startTime`; its standard error goes to `stderrFile`.
  pid_t startProgram(const std::string& startTime, const std::string& stderrName = "stderr.txt") {
    const fs::path err = dir_.path() / stderrName;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_CONFIG_HOME", (dir_.path() / "cfg").c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (dir_.path() / "run").c_str(), 1);
      ::setenv("HOME", dir_.path().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("PELORIN_START_TIME", startTime.c_str(), 1);
      if (std::freopen(err.c_str(), "w", stderr) == nullptr) ::_exit(126);
      if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
      const std::string controllerPort = std::to_string(controllers_.front()->port());
      const std::string replyPort = std::to_string(replyPort_);
      ::execl(PELORIN_PROGRAM, PELORIN_PROGRAM, "--controller-port", controllerPort.c_str(), "--reply-port",
              replyPort.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pids_.push_back(pid);
    return pid;
  }

  static void stop(pid_t pid) {
    if (::kill(pid, SIGTERM) == 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }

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
int litInScrollWindow(const HallScreen& s) {
  int lit = 0;
  for (const auto& column : s) {
    for (int y = 0; y <= iLEDBIGY; ++y) lit += column[static_cast<std::size_t>(y)] != 0 ? 1 : 0;
  }
  return lit;
}

bool anyLit(const HallScreen& s) {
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

// One hour push: the clock display, then both hall displays, each datagram twice.
const std::vector<std::pair<int, std::string>> kHourPush = {
    {3, "SDTI"}, {1, "SPWMTAB"}, {1, "SPWMTAB"}, {2, "SPWMTAB"}, {2, "SPWMTAB"}, {1, "SDTI"},   {1, "SDTI"},
    {2, "SDTI"}, {2, "SDTI"},    {1, "SHOWNOP"}, {1, "SHOWNOP"}, {2, "SHOWNOP"}, {2, "SHOWNOP"}};

TEST(Program, HourChangePushesTheClockDisplayThenBothHallDisplaysAndImagesFollow) {
  Station station;
  station.startProgram("2016-05-12T08:59:56");
  // The first tick counts as a new hour (08 against 0), the tick at 09:00:00 as another.
  ASSERT_TRUE(
      waitFor([&] { return station.commands(3).size() >= 2 && station.commands(2).size() >= 12; }, 15s))
      << station.readFile("stderr.txt");
  std::this_thread::sleep_for(200ms);  // nothing more may follow

  // Each controller's own sequence is exact; across controllers the arrival times must follow the
  // push order (the controllers' threads stamp arrivals, so allow jitter well under the 51 ms between pairs).
  std::array<std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>>, 4> got;
  for (int n = 1; n <= 3; ++n) got[static_cast<std::size_t>(n)] = station.commands(n);
  std::array<std::size_t, 4> next{};
  std::optional<std::chrono::steady_clock::time_point> previous;
  for (int round = 0; round < 2; ++round) {
    for (const auto& [n, word] : kHourPush) {
      auto& list = got[static_cast<std::size_t>(n)];
      auto& i = next[static_cast<std::size_t>(n)];
      ASSERT_LT(i, list.size()) << "round " << round << ": no " << word << " for controller " << n;
      EXPECT_EQ(list[i].first, word) << "round " << round << ", controller " << n << ", datagram " << i;
      if (previous) {
        EXPECT_LE(*previous, list[i].second + 40ms) << "round " << round << ": " << n << ":" << word;
      }
      previous = list[i].second;
      ++i;
    }
  }
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(next[static_cast<std::size_t>(n)], got[static_cast<std::size_t>(n)].size()) << n;
  const auto clock = station.controller(3).clock();
  ASSERT_TRUE(clock.has_value());
  EXPECT_EQ(clock->hour, 9);
  EXPECT_EQ(clock->minute, 0);

  // From the fifth tick on, both hall displays receive all four strips of their image.
  for (int n : {1, 2}) {
    ASSERT_TRUE(waitFor(
        [&] {
          int strips = 0;
          for (const auto& d : station.controller(n).received()) strips += isStrip(commandWord(d)) ? 1 : 0;
          return strips >= 8;
        },
        10s))
        << "hall display " << n;
    // The demo timetable has departures on every bay at this hour: the boards' runs fill the
    // scroll window with text, far beyond the separator lines of empty boards.
    EXPECT_GT(litInScrollWindow(station.controller(n).image()), 1000) << "hall display " << n;
  }
}

TEST(Program, OutsideWorkingHoursTheHallStripsAreDark) {
  Station station("[switch]\ncbNadzor=1\n[number]\ncbON=5\ncbOFF=22\n");
  station.startProgram("2016-05-12T22:30:00");
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 20; }, 15s));
  ASSERT_TRUE(waitFor(
      [&] {
        int strips = 0;
        for (const auto& d : station.controller(1).received()) strips += isStrip(commandWord(d)) ? 1 : 0;
        return strips >= 8;
      },
      10s));
  EXPECT_FALSE(anyLit(station.controller(1).image()));
  EXPECT_FALSE(anyLit(station.controller(2).image()));
}

TEST(Program, SecondCopyRefusesToStart) {
  Station station;
  station.startProgram("2016-05-12T10:20:00");
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 0; }, 15s));
  const pid_t second = station.startProgram("2016-05-12T10:20:00", "second.txt");
  const std::string message =
      "Program obsługi wyświetlaczy Pelorin Transport System jest uruchomiony na tym komputerze.";
  EXPECT_TRUE(waitFor([&] { return station.readFile("second.txt").find(message) != std::string::npos; }, 10s))
      << station.readFile("second.txt");
  Station::stop(second);
  // The first copy goes on sending.
  const std::size_t before = station.controller(1).receivedCount();
  EXPECT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > before; }, 5s));
}

}  // namespace
}  // namespace pelorin
