// console_flood: floods the remote console with connections it must refuse and measures how
// soon an allowed peer is served meanwhile.
//
//   console_flood [--port PORT] [--count N] [--messages M]
//
// Without --port a console server runs in this process (schedules served from memory, no window).
// With --port the console of a running program on this computer is flooded; it must serve
// 127.0.0.1 and 127.0.0.2. N connections (default 1,000) come from 127.0.0.3, which is not
// allowed, each sending a valid request; N more come from 127.0.0.1 announcing a 2 GB body; then
// one connection from 127.0.0.1 writes M requests for bay 0 (default 300,000; logged, never
// answered) for at most 10 s, as fast as the server takes them in. Meanwhile 127.0.0.2, another
// allowed peer, asks for a schedule every 10 ms. Everything stays on loopback.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "console_client.h"
#include "netsvc/console_server.h"

using namespace std::chrono_literals;
using pelorin::bench::SteadyClock;

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  int count = 1000;
  int messages = 300'000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--count") == 0) count = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--messages") == 0) messages = std::max(0, std::atoi(argv[i + 1]));
  }

  pelorin::TodaySchedules schedules;
  *schedules.slot(1) = pelorin::test::sampleSchedule(40);
  pelorin::InlineHandover handover;
  std::unique_ptr<pelorin::ConsoleServer> server;
  if (port == 0) {
    pelorin::ConsoleServerConfig config;
    config.address = "127.0.0.1";
    config.port = 0;
    pelorin::ConsoleServer::Services s;
    s.handover = &handover;
    s.schedules = &schedules;
    s.log = [](const std::string&) {};
    server = pelorin::ConsoleServer::start(config, std::move(s));
    if (!server) return 1;
    server->setPeers(pelorin::parseConsolePeers("127.0.0.1; 127.0.0.2"));
    port = server->port();
  }

  const auto request = pelorin::frameMessage({pelorin::ProtoHarmo, pelorin::CMD_Get, 1, 0, 0});
  auto announce2GB = std::vector<std::uint8_t>{0x7F, 0xFF, 0xFF, 0xFF};
  announce2GB.resize(4 + 12, 0);

  std::atomic<bool> flooding = true;
  std::vector<double> served;
  int refusedLegit = 0;
  std::thread legit([&] {
    while (flooding) {
      const auto t = pelorin::bench::timedRequest(port, "127.0.0.2", request);
      if (t && t->bytes == 4 + 12 + sizeof(pelorin::sHarmonogram)) {
        served.push_back(t->ms);
      } else {
        ++refusedLegit;
      }
      std::this_thread::sleep_for(10ms);
    }
  });

  std::atomic<int> next = 0;
  std::atomic<int> answered = 0;  // flood connections that got any byte back: must stay 0
  std::atomic<int> notClosed = 0;
  const auto flood = [&](const char* from, const std::vector<std::uint8_t>& message) {
    for (int i = next++; i < count; i = next++) {
      const auto t = pelorin::bench::timedRequest(port, from, message, 3s);
      if (!t) {
        ++notClosed;
      } else if (t->bytes != 0) {
        ++answered;
      }
    }
  };
  const auto runFlood = [&](const char* what, const char* from, const std::vector<std::uint8_t>& message) {
    next = 0;
    const auto t0 = SteadyClock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) threads.emplace_back(flood, from, std::cref(message));
    for (auto& t : threads) t.join();
    std::printf("%s: %d connections in %.2f s\n", what, count,
                std::chrono::duration<double>(SteadyClock::now() - t0).count());
  };
  std::this_thread::sleep_for(300ms);
  runFlood("unlisted peer 127.0.0.3, valid requests", "127.0.0.3", request);
  runFlood("listed peer announcing 2 GB", "127.0.0.1", announce2GB);
  {
    const auto one = pelorin::frameMessage({pelorin::ProtoHarmo, pelorin::CMD_Get, 0, 0, 0});
    std::vector<std::uint8_t> bytes;
    bytes.reserve(one.size() * static_cast<std::size_t>(messages));
    for (int i = 0; i < messages; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
    pelorin::test::ConsoleClient c(port, "127.0.0.1");
    const auto t0 = SteadyClock::now();
    std::size_t sent = 0;
    while (c.connected() && sent < bytes.size() && SteadyClock::now() < t0 + 10s) {
      const ssize_t r = ::send(c.fd(), bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (r > 0) {
        sent += static_cast<std::size_t>(r);
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    std::printf("listed peer, %d requests for bay 0 on one connection: %zu of %zu bytes taken in %.2f s\n",
                messages, sent, bytes.size(), std::chrono::duration<double>(SteadyClock::now() - t0).count());
  }
  flooding = false;
  legit.join();

  std::printf("flood connections answered: %d, not closed within 3 s: %d\n", answered.load(),
              notClosed.load());
  std::printf("allowed peer during the flood: %zu served, %d refused or failed\n", served.size(),
              refusedLegit);
  pelorin::bench::printPercentiles("allowed peer's schedule request", served);
  return answered == 0 ? 0 : 1;
}
