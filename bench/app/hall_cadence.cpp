// hall_cadence: runs the program offscreen for a while against two simulated hall displays and
// a simulated clock display, then reports the period between hall images (arrivals of strip A at
// hall display 1), the program's CPU use over the steady part and its resident memory. Beside it,
// over the same time, runs bare_timer, a Qt program with nothing but the same 10 ms precise timer
// sending a strip every ninth tick: its CPU and period are the floor the program's are set against.
//
//   hall_cadence [--open-files N] [--status-peers M] [--program PATH] DATA_FOLDER [SECONDS=60] [CONSOLE_PORT]
//
// DATA_FOLDER holds Rozklad.ZBR and Flash.ZBR. With CONSOLE_PORT the program's remote console
// listens there and serves 127.0.0.1 and 127.0.0.2, so console load (console_flood) can run
// against it meanwhile. Everything stays on loopback; the program gets a temporary settings
// folder. --open-files runs the program under an open-file limit of N (soft and hard);
// --status-peers keeps M connections to its status page over the measured part, each asking for
// the page once a second as a browser does and connecting again when closed (those beyond the
// program's cap are closed at once). --program runs another build of the program (an older one,
// to compare in the same conditions); it must take 0 for --reply-port and --status-port and say
// the ports it got, as this one does.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_controller.h"
#include "support/program_process.h"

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

// M status-page peers on a thread of their own: each asks for the page once a second, reads
// what comes, and connects again when the program closed its connection.
class StatusPeers {
 public:
  StatusPeers(std::uint16_t port, int count) : port_(port), fds_(static_cast<std::size_t>(count), -1) {
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
  }
  ~StatusPeers() {
    thread_.request_stop();
    thread_.join();
    for (const int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  StatusPeers(const StatusPeers&) = delete;
  StatusPeers& operator=(const StatusPeers&) = delete;
  [[nodiscard]] long requests() const { return requests_.load(); }
  [[nodiscard]] long connections() const { return connections_.load(); }

 private:
  [[nodiscard]] int connect() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }
  void run(const std::stop_token& stop) {
    const std::string request = "GET / HTTP/1.1\r\n\r\n";
    std::vector<char> sink(65536);
    while (!stop.stop_requested()) {
      const auto next = steady_clock::now() + 1s;
      for (int& fd : fds_) {
        while (fd >= 0) {  // the answers so far; a closed connection is made again
          const ssize_t n = ::recv(fd, sink.data(), sink.size(), MSG_DONTWAIT);
          if (n > 0) continue;
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
          ::close(fd);
          fd = -1;
        }
        if (fd < 0 && (fd = connect()) >= 0) ++connections_;
        if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0) ++requests_;
      }
      std::this_thread::sleep_until(next);
    }
  }

  std::uint16_t port_;
  std::vector<int> fds_;
  std::atomic<long> requests_{0};
  std::atomic<long> connections_{0};
  std::jthread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  long openFiles = 0;
  int statusPeers = 0;
  std::string program = PELORIN_PROGRAM;
  {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--open-files" && i + 1 < argc) {
        openFiles = std::atol(argv[++i]);
      } else if (a == "--status-peers" && i + 1 < argc) {
        statusPeers = std::atoi(argv[++i]);
      } else if (a == "--program" && i + 1 < argc) {
        program = argv[++i];
      } else {
        rest.push_back(argv[i]);
      }
    }
    for (std::size_t i = 0; i < rest.size(); ++i) argv[i] = rest[i];
    argc = static_cast<int>(rest.size());
  }
  if (argc < 2) {
    std::cerr << "usage: hall_cadence DATA_FOLDER [SECONDS]\n";
    return 2;
  }
  const fs::path data = argv[1];
  const int seconds = argc > 2 ? std::max(10, std::atoi(argv[2])) : 60;
  const std::string consolePort = argc > 3 ? argv[3] : "";

  std::vector<std::unique_ptr<pelorin::sim::SimController>> sims;
  // Hall displays 1 and 2, the clock display, and the bare timer's display.
  for (const char* address : {"127.0.0.50", "127.0.0.51", "127.0.0.52", "127.0.0.53"}) {
    pelorin::sim::SimControllerConfig c;
    c.address = address;
    c.port = sims.empty() ? 0 : sims.front()->port();
    c.replyPort = 0;  // the program's, once it says it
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
      << (consolePort.empty() ? "" : "ConsolePeersIP=\"127.0.0.1; 127.0.0.2\"\n")
      << "[number]\nccPeron1=4\nccPeron2=1\nccPeron3=2\nccPeron4=4\nccPeron6=4\nccPeron8=4\n";

  // The program's standard error, where it says the ports the system chose for it; shown at the end.
  const fs::path programErrors = dir / "stderr.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen(programErrors.c_str(), "w", stderr) == nullptr) ::_exit(126);
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("PELORIN_LOCK_FILE", (dir / "run" / "PelorinTS.lock").c_str(), 1);  // not the computer's
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("PELORIN_START_TIME", "2016-05-12T08:10:00", 1);
    if (openFiles > 0) {
      const rlimit r{static_cast<rlim_t>(openFiles), static_cast<rlim_t>(openFiles)};
      if (::setrlimit(RLIMIT_NOFILE, &r) != 0) ::_exit(126);
    }
    const std::string cp = std::to_string(sims.front()->port());
    if (consolePort.empty()) {
      ::execl(program.c_str(), program.c_str(), "--controller-port", cp.c_str(), "--reply-port", "0",
              "--status-port", "0", static_cast<char*>(nullptr));
    } else {
      ::execl(program.c_str(), program.c_str(), "--controller-port", cp.c_str(), "--reply-port", "0",
              "--status-port", "0", "--console-port", consolePort.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  const std::string simPort = std::to_string(sims.front()->port());
  const pid_t bare = ::fork();
  if (bare == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(PELORIN_BARE_TIMER, PELORIN_BARE_TIMER, "127.0.0.53", simPort.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }

  const auto showProgramErrors = [&] {
    std::ifstream in(programErrors);
    std::cerr << in.rdbuf();
  };
  const auto started = steady_clock::now();
  const std::optional<std::uint16_t> statusPort = pelorin::test::saidPort(programErrors, pid, "status page");
  const std::optional<std::uint16_t> replyPort =
      pelorin::test::saidPort(programErrors, pid, "controller replies");
  if (!statusPort || !replyPort) {
    std::cerr << "the program did not say its status and reply ports:\n";
    showProgramErrors();
    ::kill(pid, SIGTERM);
    ::kill(bare, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::waitpid(bare, nullptr, 0);
    fs::remove_all(dir);
    return 1;
  }
  for (auto& sim : sims) sim->setReplyPort(*replyPort);

  // The send timer starts at the fifth main tick: measure from second 8 on.
  std::this_thread::sleep_until(started + 8s);
  std::optional<StatusPeers> peers;
  if (statusPeers > 0) {
    peers.emplace(*statusPort, statusPeers);
    std::this_thread::sleep_for(2s);
  }
  sims[0]->clearReceived();
  sims[3]->clearReceived();
  const long ticks0 = cpuTicks(pid);
  const long bareTicks0 = cpuTicks(bare);
  const auto t0 = steady_clock::now();
  std::this_thread::sleep_for(seconds * 1s);
  const long ticks1 = cpuTicks(pid);
  const long bareTicks1 = cpuTicks(bare);
  const double wall = duration<double>(steady_clock::now() - t0).count();
  const long rss = rssKiB(pid);
  const auto received = sims[0]->received();
  const auto bareReceived = sims[3]->received();
  long descriptors = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++descriptors;
  if (peers) {
    std::printf("status peers: %ld requests sent, %ld connections made\n", peers->requests(),
                peers->connections());
    peers.reset();
  }
  ::kill(pid, SIGTERM);
  ::kill(bare, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::waitpid(bare, nullptr, 0);
  std::printf("program: %ld descriptors open at the end of the measurement; exit code %d\n", descriptors,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  showProgramErrors();
  fs::remove_all(dir);

  struct Periods {
    std::vector<double> sorted;  // ms between arrivals of strip A
    [[nodiscard]] double pct(double p) const {
      return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
    }
  };
  const auto periodsOf = [](const std::vector<pelorin::sim::ReceivedDatagram>& arrivals) {
    Periods out;
    std::optional<steady_clock::time_point> last;
    for (const auto& d : arrivals) {
      if (d.bytes.size() < 7 || std::string(d.bytes.begin(), d.bytes.begin() + 7) != "ASCREEN") continue;
      if (last) out.sorted.push_back(duration<double, std::milli>(d.at - *last).count());
      last = d.at;
    }
    std::sort(out.sorted.begin(), out.sorted.end());
    return out;
  };
  const Periods ours = periodsOf(received);
  const Periods floor = periodsOf(bareReceived);
  if (ours.sorted.size() < 10 || floor.sorted.size() < 10) {
    std::cerr << "too few hall images: " << ours.sorted.size() << " (bare timer: " << floor.sorted.size()
              << ")\n";
    return 1;
  }
  const auto cpuOf = [&](long ticks) {
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall * 100.0;
  };
  const double cpu = cpuOf(ticks1 - ticks0);
  const double bareCpu = cpuOf(bareTicks1 - bareTicks0);
  std::printf("hall images: %zu periods over %.1f s\n", ours.sorted.size(), wall);
  std::printf("period ms: median %.2f  p90 %.2f  p99 %.2f  max %.2f  min %.2f\n", ours.pct(0.5),
              ours.pct(0.9), ours.pct(0.99), ours.sorted.back(), ours.sorted.front());
  std::printf("program CPU: %.2f%% of one core; resident memory %.1f MB\n", cpu,
              static_cast<double>(rss) / 1024.0);
  std::printf("bare timer period ms: median %.2f  p90 %.2f  p99 %.2f  max %.2f  min %.2f\n", floor.pct(0.5),
              floor.pct(0.9), floor.pct(0.99), floor.sorted.back(), floor.sorted.front());
  std::printf("bare timer CPU: %.2f%% of one core\n", bareCpu);
  std::printf("program against the bare timer: CPU %.2fx; period median %+.2f%%, p99 %+.2f%%\n",
              bareCpu > 0 ? cpu / bareCpu : 0.0, (ours.pct(0.5) / floor.pct(0.5) - 1) * 100.0,
              (ours.pct(0.99) / floor.pct(0.99) - 1) * 100.0);
  return 0;
}
