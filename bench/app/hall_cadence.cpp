// hall_cadence: runs the program offscreen for a while against two simulated hall displays and
// a simulated clock display, then reports the period between hall images (arrivals of strip A at
// hall display 1), the program's CPU use over the steady part and its resident memory.
//
//   hall_cadence DATA_FOLDER [SECONDS=60] [CONSOLE_PORT]
//
// DATA_FOLDER holds Rozklad.ZBR and Flash.ZBR. With CONSOLE_PORT the program's remote console
// listens there and serves 127.0.0.1, so console load can run against it meanwhile. Everything stays on loopback; the program gets a
// temporary settings folder.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/loopback.h"
#include "sim_controller.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// User + system CPU ticks of a process.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

long rssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: hall_cadence DATA_FOLDER [SECONDS]\n";
    return 2;
  }
  const fs::path data = argv[1];
  const int seconds = argc > 2 ? std::max(10, std::atoi(argv[2])) : 60;
  const std::string consolePort = argc > 3 ? argv[3] : "";

  const std::uint16_t replyPort = pelorin::test::freeUdpPort();
  std::vector<std::unique_ptr<pelorin::sim::SimController>> sims;
  for (const char* address : {"127.0.0.50", "127.0.0.51", "127.0.0.52"}) {
    pelorin::sim::SimControllerConfig c;
    c.address = address;
    c.port = sims.empty() ? 0 : sims.front()->port();
    c.replyPort = replyPort;
    sims.push_back(pelorin::sim::SimController::start(c));
    if (!sims.back()) {
      std::cerr << "cannot bind " << address << "\n";
      return 1;
    }
  }

  char folderTemplate[] = "/tmp/hall-cadence.XXXXXX";
  const fs::path dir = ::mkdtemp(folderTemplate);
  fs::create_directories(dir / "cfg" / "PelorinZBR");
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  std::ofstream(dir / "cfg" / "PelorinZBR" / "PelorinZBR.ini")
      << "[text]\nProgramPath=" << fs::absolute(data).string() << "\nWeatherHost=\n"
      << (consolePort.empty() ? "" : "ConsolePeersIP=\"127.0.0.1\"\n")
      << "[number]\nccPeron1=4\nccPeron2=1\nccPeron3=2\nccPeron4=4\nccPeron6=4\nccPeron8=4\n";

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("PELORIN_START_TIME", "2016-05-12T08:10:00", 1);
    const std::string cp = std::to_string(sims.front()->port());
    const std::string rp = std::to_string(replyPort);
    if (consolePort.empty()) {
      ::execl(PELORIN_PROGRAM, PELORIN_PROGRAM, "--controller-port", cp.c_str(), "--reply-port", rp.c_str(),
              static_cast<char*>(nullptr));
    } else {
      ::execl(PELORIN_PROGRAM, PELORIN_PROGRAM, "--controller-port", cp.c_str(), "--reply-port", rp.c_str(),
              "--console-port", consolePort.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }

  // The send timer starts at the fifth main tick: measure from second 8 on.
  std::this_thread::sleep_for(8s);
  sims[0]->clearReceived();
  const long ticks0 = cpuTicks(pid);
  const auto t0 = steady_clock::now();
  std::this_thread::sleep_for(seconds * 1s);
  const long ticks1 = cpuTicks(pid);
  const double wall = duration<double>(steady_clock::now() - t0).count();
  const long rss = rssKiB(pid);
  const auto received = sims[0]->received();
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  fs::remove_all(dir);

  std::vector<double> periods;
  std::optional<steady_clock::time_point> last;
  for (const auto& d : received) {
    if (d.bytes.size() < 7 || std::string(d.bytes.begin(), d.bytes.begin() + 7) != "ASCREEN") continue;
    if (last) periods.push_back(duration<double, std::milli>(d.at - *last).count());
    last = d.at;
  }
  if (periods.size() < 10) {
    std::cerr << "too few hall images: " << periods.size() << "\n";
    return 1;
  }
  std::sort(periods.begin(), periods.end());
  const auto pct = [&](double p) {
    return periods[static_cast<std::size_t>(p * static_cast<double>(periods.size() - 1))];
  };
  const double cpu =
      static_cast<double>(ticks1 - ticks0) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall * 100.0;
  std::printf("hall images: %zu periods over %.1f s\n", periods.size(), wall);
  std::printf("period ms: median %.2f  p90 %.2f  p99 %.2f  max %.2f  min %.2f\n", pct(0.5), pct(0.9),
              pct(0.99), periods.back(), periods.front());
  std::printf("program CPU: %.2f%% of one core; resident memory %.1f MB\n", cpu,
              static_cast<double>(rss) / 1024.0);
  return 0;
}
