// The real program, offscreen, with the demo timetable at a fixed time: its remote console reads
// today's schedule of a bay, replaces it, and reads back the bytes it was sent; a peer flooding
// it holds up neither the hall images nor memory.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "app/station.h"
#include "core/data_files.h"
#include "core/schedules.h"
#include "link/hex.h"
#include "netsvc/console_fakes.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ConsoleClient;
using test::ProgramLaunch;
using test::ProgramProcess;
using test::scheduleBytes;

class ConsoleProgram {
 public:
  explicit ConsoleProgram(const char* startTime) {
    fs::create_directories(dir_.path() / "cfg" / "PelorinZBR");
    fs::create_directories(dir_.path() / "data");
    fs::copy_file(PELORIN_DEMO_TIMETABLE, dir_.path() / "data" / "Rozklad.ZBR");
    fs::copy_file(PELORIN_DEMO_FLASH, dir_.path() / "data" / "Flash.ZBR");
    std::ofstream(dir_.path() / "cfg" / "PelorinZBR" / "PelorinZBR.ini")
        << "[text]\nProgramPath=" << (dir_.path() / "data").string() << "\nWeatherHost=\n"
        << "ConsolePeersIP=\"127.0.0.1\"\n";
    // Controller 1's address, where the hall images go once the send timer runs, on a port the
    // system chooses: the controllers' port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.50", &a.sin_addr);
    socklen_t length = sizeof a;
    if (::bind(controller1_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(controller1_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      ::close(controller1_);
      controller1_ = -1;
      return;
    }
    ProgramLaunch launch;
    launch.folder = dir_.path();
    launch.startTime = startTime;
    launch.arguments = {
        "--controller-port", std::to_string(ntohs(a.sin_port)), "--reply-port", "0", "--console-port", "0"};
    program_ = std::make_unique<ProgramProcess>(launch);
    port_ = program_->saidPort("remote console").value_or(0);
  }
  ~ConsoleProgram() {
    program_.reset();
    if (controller1_ >= 0) ::close(controller1_);
  }

  // The console's port; 0 when the program never said it (`log()` tells why).
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::string log() const { return program_ ? program_->stderrText() : "no controller 1"; }

  // Waits for the first hall image: the main timer switches the send timer on at its fifth tick,
  // so the first tick (and its rebuild of today's schedules) is over by then.
  bool waitForHallImage(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (controller1_ >= 0 && std::chrono::steady_clock::now() < until) {
      pollfd p{controller1_, POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      char word[8] = {};
      if (::recv(controller1_, word, sizeof word, 0) >= 7 && std::string_view(word, 7) == "ASCREEN")
        return true;
    }
    return false;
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
    const auto until = std::chrono::steady_clock::now() + test::kProgramDeadline;
    while (std::chrono::steady_clock::now() < until) {
      auto got = exchange(head);
      if (!got.empty()) return got;
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }

 private:
  test::TempFolder dir_;
  std::uint16_t port_ = 0;
  int controller1_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  std::unique_ptr<ProgramProcess> program_;
};

TEST(ProgramConsole, ReadsReplacesAndReadsBackABaysSchedule) {
  // The demo timetable at 10:20 on 12 May 2016; the first main tick rebuilds the schedules
  // (a new day), so the replacement is sent after it.
  ConsoleProgram program("2016-05-12T10:20:00");
  ASSERT_NE(program.port(), 0) << program.log();
  auto rozklad = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(PELORIN_DEMO_TIMETABLE, *rozklad).ok());
  const sHarmonogram expected = CreateHarmonogram(*rozklad, 3, 2016, 5, 12);
  ASSERT_GT(expected.Count, 0);

  const auto first = program.firstExchange({ProtoHarmo, CMD_Get, 3, 0, 0});
  EXPECT_TRUE(first == frameMessage({2, 1, 3, 0, 12}, scheduleBytes(expected))) << first.size() << " bytes";
  ASSERT_TRUE(program.waitForHallImage(test::countdown(5s)));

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

// The gaps between arrivals in milliseconds, shortest first.
std::vector<double> sortedPeriods(const std::vector<std::chrono::steady_clock::time_point>& at) {
  std::vector<double> periods;
  for (std::size_t i = 1; i < at.size(); ++i)
    periods.push_back(std::chrono::duration<double, std::milli>(at[i] - at[i - 1]).count());
  std::sort(periods.begin(), periods.end());
  return periods;
}

long residentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST(ProgramConsole, AFloodingPeerHoldsUpNeitherTheHallImagesNorMemory) {
  // The flood comes from 127.0.0.1, the peer served meanwhile is 127.0.0.2.
  test::Station station("ConsolePeersIP=\"127.0.0.1; 127.0.0.2\"\n");
  test::Station::Run run;
  run.extraArguments = {"--console-port", "0"};
  const pid_t pid = station.startProgram("2016-05-12T08:10:00", run);
  const std::optional<std::uint16_t> said = station.saidPort(pid, "remote console");
  ASSERT_TRUE(said.has_value()) << station.readFile("stderr.txt");
  const std::uint16_t port = *said;
  const auto images = [&](std::chrono::steady_clock::time_point from,
                          std::chrono::steady_clock::time_point to) {
    std::vector<std::chrono::steady_clock::time_point> at;
    for (const auto& d : station.controller(1).received())
      if (test::commandWord(d) == "ASCREEN" && d.at >= from && d.at <= to) at.push_back(d.at);
    return at;
  };
  const auto started = std::chrono::steady_clock::now();
  // The start returned once the main timer ran; the images begin at its fifth tick.
  ASSERT_TRUE(test::waitFor([&] { return images(started, std::chrono::steady_clock::now()).size() >= 5; },
                            test::countdown(6s)))
      << station.readFile("stderr.txt");
  const auto bay1 = frameMessage({ProtoHarmo, CMD_Get, 1, 0, 0});
  const auto answered = [&] {
    ConsoleClient c(port, "127.0.0.2");
    c.send(bay1);
    return c.readAll(5s).size() == 4 + 12 + sizeof(sHarmonogram);
  };
  ASSERT_TRUE(test::waitFor(answered, 10s)) << "the console serves 127.0.0.2";
  // Three seconds of images before the flood: its yardstick, on this machine as busy as it is now.
  ASSERT_TRUE(test::waitFor(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        const auto at = images(started, now);
        return !at.empty() && now - at.front() >= 3s;
      },
      test::countdown(3s)));
  const auto calmEnd = std::chrono::steady_clock::now();
  const std::vector<double> calm = sortedPeriods(images(calmEnd - 3s, calmEnd));
  ASSERT_GT(calm.size(), 10U);
  const long before = residentKiB(pid);

  // Four connections, 75,000 requests for bay 0 each (logged, nothing else): written as fast as
  // the program lets them in, for at most 3 s.
  const auto t0 = std::chrono::steady_clock::now();
  std::atomic<std::size_t> sentBytes = 0;
  std::vector<std::thread> flood;
  for (int n = 0; n < 4; ++n) {
    flood.emplace_back([&] {
      std::vector<std::uint8_t> bytes;
      const auto one = frameMessage({ProtoHarmo, CMD_Get, 0, 0, 0});
      for (int i = 0; i < 75'000; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
      ConsoleClient c(port);
      std::size_t sent = 0;
      while (sent < bytes.size() && std::chrono::steady_clock::now() < t0 + 3s) {
        const ssize_t r =
            ::send(c.fd(), bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r > 0) {
          sent += static_cast<std::size_t>(r);
        } else {
          std::this_thread::sleep_for(5ms);
        }
      }
      sentBytes += sent;
    });
  }
  std::this_thread::sleep_for(1s);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(answered()) << "another peer is served meanwhile";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  for (auto& t : flood) t.join();
  // What the kernel took in is still being read: the images are watched for 3 s in all.
  std::this_thread::sleep_until(t0 + 3s);
  const auto t1 = std::chrono::steady_clock::now();
  const long after = residentKiB(pid);

  const auto at = images(t0, t1);
  const std::vector<double> periods = sortedPeriods(at);
  ASSERT_GT(periods.size(), 10U);
  // 90 ms apart on a quiet machine; a busy one stretches them, before the flood as during it. The
  // flood may stretch them little beyond that; a window thread it held up would stop them for
  // seconds, which the longest gap and the count catch too.
  const double calmMedian = calm[calm.size() / 2];
  EXPECT_LE(periods[periods.size() / 2], calmMedian * 1.1 + 5.0) << "before the flood " << calmMedian;
  EXPECT_LT(periods.back(), 1000.0);
  const double floodMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  EXPECT_GE(static_cast<double>(at.size()), 0.8 * floodMs / calmMedian);
  EXPECT_LT(after - before, 30 * 1024) << before << " KiB before, " << after << " KiB after";
  std::printf(
      "flood: %zu bytes taken in %.1f s; resident %ld -> %ld KiB; image period median %.1f (%.1f before), "
      "max "
      "%.1f ms\n",
      sentBytes.load(), std::chrono::duration<double>(t1 - t0).count(), before, after,
      periods[periods.size() / 2], calmMedian, periods.back());
}

}  // namespace
}  // namespace pelorin
