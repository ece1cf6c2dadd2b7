// status_load: load on the status page's HTTP server, on loopback only.
//
//   status_load rps       [--port P] [--seconds S] [--connections N]
//   status_load slowloris [--port P] [--seconds S] [--trickle N] [--silent N] [--pid PID]
//   status_load page
//
// Without --port it serves a page of its own in-process (the program's server code, default
// limits) on an ephemeral port; with it, it loads 127.0.0.1:P (the running program).
//
// rps: N keep-alive connections (default 4) ask for the page one request after another; reports
// requests per second.
// slowloris: N clients (default 256) trickle a header byte a second and N (default 256) stay
// silent, each reconnecting when closed; meanwhile a fresh client asks for the page 20 times a
// second. Reports the fresh clients' latency, how long the server kept the hostile connections,
// and the server's memory growth (in-process, or of --pid). Bounded: stops after S seconds.
// page: writes the page it serves in-process to standard output, for another server to serve the
// same (bench/netsvc/status_vs_nginx.sh).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netsvc/status_server.h"

namespace {

using namespace std::chrono;
using SteadyClock = steady_clock;

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Reads one response (head and Content-Length body) from `fd` into `buffer`, which keeps what
// follows. False when the server closed or `deadline` passed first.
bool readResponse(int fd, std::string& buffer, SteadyClock::time_point deadline) {
  for (;;) {
    const auto end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      const auto cl = buffer.find("Content-Length: ");
      const std::size_t length = cl == std::string::npos || cl > end ? 0 : std::stoul(buffer.substr(cl + 16));
      if (buffer.size() >= end + 4 + length) {
        buffer.erase(0, end + 4 + length);
        return true;
      }
    }
    const auto left = duration_cast<milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[16384];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

long rssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

constexpr const char* kRequest = "GET / HTTP/1.1\r\nHost: station\r\n\r\n";

int rps(std::uint16_t port, int seconds, int connections) {
  std::atomic<long> total{0};
  std::atomic<long> failures{0};
  std::atomic<long> reconnects{0};
  const auto until = SteadyClock::now() + seconds * 1s;
  std::vector<std::jthread> threads;
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&] {
      long count = 0;
      int fd = -1;
      std::string buffer;
      while (SteadyClock::now() < until) {
        if (fd < 0) {
          fd = connectTo(port);
          buffer.clear();
          if (fd < 0) {
            ++failures;
            std::this_thread::sleep_for(10ms);
            continue;
          }
        }
        if (::send(fd, kRequest, std::strlen(kRequest), MSG_NOSIGNAL) < 0 ||
            !readResponse(fd, buffer, SteadyClock::now() + 2s)) {
          ::close(fd);  // the server ends keep-alive after its count; reconnect
          fd = -1;
          ++reconnects;
          continue;
        }
        ++count;
      }
      if (fd >= 0) ::close(fd);
      total += count;
    });
  }
  threads.clear();
  std::printf(
      "status page: %d keep-alive connections, %d s: %.0f requests/s (%ld reconnects, %ld failed connects)\n",
      connections, seconds, static_cast<double>(total) / seconds, reconnects.load(), failures.load());
  return 0;
}

int slowloris(std::uint16_t port, int seconds, int trickle, int silent, pid_t pid) {
  struct Hostile {
    int fd = -1;
    bool trickles = false;
    SteadyClock::time_point opened;
    SteadyClock::time_point nextByte;
    std::size_t sent = 0;
  };
  const std::string slowHead = "GET / HTTP/1.1\r\nX-Slow: " + std::string(4096, 'a');
  std::vector<Hostile> hostile(static_cast<std::size_t>(trickle + silent));
  for (std::size_t i = 0; i < hostile.size(); ++i)
    hostile[i].trickles = i < static_cast<std::size_t>(trickle);

  const long rss0 = rssKiB(pid);
  long rssMax = rss0;
  std::vector<double> trickleLife, silentLife, latency;
  long freshFailures = 0;
  std::atomic<bool> done{false};

  std::jthread fresh([&] {
    while (!done) {
      const auto t0 = SteadyClock::now();
      const int fd = connectTo(port);
      std::string buffer;
      const bool ok = fd >= 0 && ::send(fd, kRequest, std::strlen(kRequest), MSG_NOSIGNAL) > 0 &&
                      readResponse(fd, buffer, t0 + 5s);
      if (fd >= 0) ::close(fd);
      if (ok) {
        latency.push_back(duration<double, std::milli>(SteadyClock::now() - t0).count());
      } else {
        ++freshFailures;
      }
      std::this_thread::sleep_until(t0 + 50ms);
    }
  });

  const auto until = SteadyClock::now() + seconds * 1s;
  while (SteadyClock::now() < until) {
    const auto now = SteadyClock::now();
    std::vector<pollfd> polls;
    for (Hostile& h : hostile) {
      if (h.fd < 0) {
        h.fd = connectTo(port);
        h.opened = h.nextByte = now;
        h.sent = 0;
      }
      if (h.fd >= 0 && h.trickles && now >= h.nextByte && h.sent < slowHead.size()) {
        ::send(h.fd, slowHead.data() + h.sent, 1, MSG_NOSIGNAL);
        ++h.sent;
        h.nextByte += 1s;
      }
      polls.push_back({h.fd, POLLIN, 0});
    }
    ::poll(polls.data(), polls.size(), 100);
    for (std::size_t i = 0; i < hostile.size(); ++i) {
      Hostile& h = hostile[i];
      if (h.fd < 0 || (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char b[256];
      if (::recv(h.fd, b, sizeof b, MSG_DONTWAIT) > 0) continue;  // an error status before the close
      (h.trickles ? trickleLife : silentLife)
          .push_back(duration<double>(SteadyClock::now() - h.opened).count());
      ::close(h.fd);
      h.fd = -1;
    }
    rssMax = std::max(rssMax, rssKiB(pid));
  }
  done = true;
  fresh.join();
  for (Hostile& h : hostile)
    if (h.fd >= 0) ::close(h.fd);

  std::printf("slowloris: %d trickling + %d silent clients for %d s\n", trickle, silent, seconds);
  std::printf("fresh client: %zu answered, %ld failed; latency ms median %.2f  p99 %.2f  max %.2f\n",
              latency.size(), freshFailures, percentile(latency, 0.5), percentile(latency, 0.99),
              percentile(latency, 1.0));
  std::printf(
      "hostile connections closed by the server: trickling %zu (held median %.1f s, max %.1f s), "
      "silent %zu (median %.1f s, max %.1f s)\n",
      trickleLife.size(), percentile(trickleLife, 0.5), percentile(trickleLife, 1.0), silentLife.size(),
      percentile(silentLife, 0.5), percentile(silentLife, 1.0));
  std::printf("server resident memory: %.1f MB at start, %.1f MB at most (growth %.1f MB)\n", rss0 / 1024.0,
              rssMax / 1024.0, (rssMax - rss0) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: status_load rps|slowloris|page [--port P] [--seconds S] ...\n");
    return 2;
  }
  const std::string mode = argv[1];
  int port = 0;
  int seconds = mode == "rps" ? 5 : 30;
  int connections = 4;
  int trickle = 256;
  int silent = 256;
  pid_t pid = ::getpid();
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string o = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (o == "--port") port = v;
    if (o == "--seconds") seconds = std::clamp(v, 1, 600);
    if (o == "--connections") connections = std::clamp(v, 1, 64);
    if (o == "--trickle") trickle = std::clamp(v, 0, 2000);
    if (o == "--silent") silent = std::clamp(v, 0, 2000);
    if (o == "--pid") pid = v;
  }

  // A page the size of a busy hour: date, weather and eighteen run lines.
  std::vector<std::string> lines = {"DATA|2016|5|12|7|20|5|<br>", "POGODA|TEM=-35|WIL=87|CIS=1013|<br>"};
  for (int i = 0; i < 18; ++i)
    lines.push_back("KURS|STA=" + std::to_string(i / 2 + 1) +
                    "|TIM=435|CEL=Zory|PRZ=Skoczow, Ustron, Wisla Malinka, Istebna i Jaworzynka|TYP=3|<br>");
  auto snapshot = std::make_shared<pelorin::StatusSnapshot>();
  snapshot->page = pelorin::MakeStatusPage(lines);
  if (mode == "page") {
    std::fwrite(snapshot->page.data(), 1, snapshot->page.size(), stdout);
    return 0;
  }
  std::unique_ptr<pelorin::StatusServer> server;
  if (port == 0) {
    server = std::make_unique<pelorin::StatusServer>([snapshot] { return snapshot; }, 0, "127.0.0.1");
    port = server->port();
  }
  const auto p = static_cast<std::uint16_t>(port);
  if (mode == "rps") return rps(p, seconds, connections);
  if (mode == "slowloris") return slowloris(p, seconds, trickle, silent, pid);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
