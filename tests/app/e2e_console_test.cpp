// The real program, offscreen, with the demo timetable at a fixed time: its remote console reads
// today's schedule of a bay, replaces it, and reads back the bytes it was sent.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/loopback.h"
#include "core/data_files.h"
#include "core/schedules.h"
#include "link/hex.h"
#include "netsvc/console_fakes.h"
#include "platform/temp_folder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ConsoleClient;
using test::scheduleBytes;

std::uint16_t freeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class ConsoleProgram {
 public:
  explicit ConsoleProgram(const char* startTime) : port_(freeTcpPort()) {
    fs::create_directories(dir_.path() / "cfg" / "PelorinZBR");
    fs::create_directories(dir_.path() / "data");
    fs::create_directories(dir_.path() / "run");
    fs::permissions(dir_.path() / "run", fs::perms::owner_all);
    fs::copy_file(PELORIN_DEMO_TIMETABLE, dir_.path() / "data" / "Rozklad.ZBR");
    fs::copy_file(PELORIN_DEMO_FLASH, dir_.path() / "data" / "Flash.ZBR");
    std::ofstream(dir_.path() / "cfg" / "PelorinZBR" / "PelorinZBR.ini")
        << "[text]\nProgramPath=" << (dir_.path() / "data").string() << "\nWeatherHost=\n"
        << "ConsolePeersIP=\"127.0.0.1\"\n";
    const std::string controllerPort = std::to_string(test::freeUdpPort());
    const std::string replyPort = std::to_string(test::freeUdpPort());
    const std::string consolePort = std::to_string(port_);
    const fs::path err = dir_.path() / "stderr.txt";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("XDG_CONFIG_HOME", (dir_.path() / "cfg").c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (dir_.path() / "run").c_str(), 1);
      ::setenv("HOME", dir_.path().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("PELORIN_START_TIME", startTime, 1);
      if (std::freopen(err.c_str(), "w", stderr) == nullptr) ::_exit(126);
      if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
      ::execl(PELORIN_PROGRAM, PELORIN_PROGRAM, "--controller-port", controllerPort.c_str(), "--reply-port",
              replyPort.c_str(), "--console-port", consolePort.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~ConsoleProgram() {
    if (pid_ > 0 && ::kill(pid_, SIGTERM) == 0) ::waitpid(pid_, nullptr, 0);
  }
  ConsoleProgram(const ConsoleProgram&) = delete;
  ConsoleProgram& operator=(const ConsoleProgram&) = delete;

  // One request on a fresh connection; everything the program sends until it closes.
  std::vector<std::uint8_t> exchange(const TDataStart& head, std::span<const std::uint8_t> payload = {}) {
    ConsoleClient c(port_);
    c.send(head, payload);
    return c.readAll(10s);
  }
  // The same, asked again until answered: the console listens from the window's creation but
  // serves its peers only once the settings are read.
  std::vector<std::uint8_t> firstExchange(const TDataStart& head) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      auto got = exchange(head);
      if (!got.empty()) return got;
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }

 private:
  test::TempFolder dir_;
  std::uint16_t port_;
  pid_t pid_ = -1;
};

TEST(ProgramConsole, ReadsReplacesAndReadsBackABaysSchedule) {
  // The demo timetable at 10:20 on 12 May 2016; the first main tick rebuilds the schedules
  // (a new day), so the replacement is sent well after it. The first answer already needs the
  // window thread's event loop, so the main timer runs by then and ticks a second later.
  ConsoleProgram program("2016-05-12T10:20:00");
  auto rozklad = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(PELORIN_DEMO_TIMETABLE, *rozklad).ok());
  const sHarmonogram expected = CreateHarmonogram(*rozklad, 3, 2016, 5, 12);
  ASSERT_GT(expected.Count, 0);

  const auto first = program.firstExchange({ProtoHarmo, CMD_Get, 3, 0, 0});
  EXPECT_TRUE(first == frameMessage({2, 1, 3, 0, 12}, scheduleBytes(expected))) << first.size() << " bytes";
  std::this_thread::sleep_for(3s);

  // Departures late in the evening: nothing announces or clears them meanwhile.
  const sHarmonogram replacement = test::sampleSchedule(4, 1260);
  const auto confirm = program.exchange({ProtoHarmo, CMD_Send, 3, 0, 0}, scheduleBytes(replacement));
  EXPECT_EQ(testing::toHex(confirm), "00 00 00 0C 02 00 04 00 03 00 00 00 0C 00 00 00");

  const auto again = program.exchange({ProtoHarmo, CMD_Get, 3, 0, 0});
  EXPECT_TRUE(again == frameMessage({2, 1, 3, 0, 12}, scheduleBytes(replacement)))
      << again.size() << " bytes";

  // Another bay is untouched.
  const auto other = program.exchange({ProtoHarmo, CMD_Get, 5, 0, 0});
  EXPECT_TRUE(other ==
              frameMessage({2, 1, 5, 0, 12}, scheduleBytes(CreateHarmonogram(*rozklad, 5, 2016, 5, 12))))
      << other.size() << " bytes";
}

}  // namespace
}  // namespace pelorin
