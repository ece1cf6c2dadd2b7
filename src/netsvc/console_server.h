#pragma once
// The remote console's TCP server: listens on an IPv4 address (all of them by default), closes
// connections from peers that are not allowed before reading anything, and serves every other
// connection on a thread of its own, one message after another, until a reply has been sent.
//
// A connection lives until its peer closes it, a reply has been sent or reading fails; silence
// between messages ends nothing. TCP keep-alive finds a peer that went away without closing.
//
// Bounded: at most `maxConnections` served at once and `maxConnectionsPerPeer` of them from one
// peer address (more are closed at once), so that one peer cannot hold every connection; a
// deadline for each message from its first byte to the end of its reply, and no body longer than
// a whole schedule is read or allocated. A connection is read at most
// `messagesPerSecond` messages a second (beyond that the reader waits and TCP slows the peer
// down), and all connections together hand the window thread at most `windowWorkPerSecond`
// units of work a second.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "netsvc/console_protocol.h"
#include "netsvc/console_session.h"
#include "platform/unique_fd.h"

namespace pelorin {

struct ConsoleLimits {
  std::size_t maxConnections = 16;
  std::size_t maxConnectionsPerPeer = 4;
  std::chrono::milliseconds messageDeadline{10'000};
  // Keep-alive probes after this much silence, one every interval; so many unanswered end the
  // connection: a peer gone without closing is found within two minutes.
  std::chrono::seconds keepAliveIdle{60};
  std::chrono::seconds keepAliveInterval{10};
  int keepAliveProbes = 6;
  double messagesPerSecond = 100;
  double messageBurst = 50;
  double windowWorkPerSecond = 200;
  double windowWorkBurst = 50;
};

struct ConsoleServerConfig {
  std::string address = "0.0.0.0";        // dotted IPv4; 0.0.0.0 is every local address
  std::uint16_t port = CONSOLE_TCP_PORT;  // 0: a free port the system chooses
  ConsoleLimits limits;
};

class ConsoleServer {
 public:
  // The server's collaborators must outlive it (the owner stops the server before freeing them).
  struct Services {
    ConsoleWindow* window = nullptr;
    WindowThreadHandover* handover = nullptr;
    TodaySchedules* schedules = nullptr;
    ConsoleLog log;
  };

  // Binds and starts listening. Nothing, with `error` set, when the address or port cannot be had.
  [[nodiscard]] static std::unique_ptr<ConsoleServer> start(const ConsoleServerConfig& config,
                                                            Services services, std::string* error = nullptr);
  ~ConsoleServer();
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // The peers served from now on (any thread). Entries that were not addresses are logged.
  void setPeers(ConsolePeers peers);

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Connections being served right now.
  [[nodiscard]] std::size_t openConnections() const { return open_.load(); }
  // How often the accepting thread has woken up: only for a connection, a message's start or
  // end of a connection, or a deadline, never while every connection is idle.
  [[nodiscard]] std::uint64_t wakeUps() const { return wakeUps_.load(std::memory_order_relaxed); }

  // Stops accepting, ends every connection (waits for the window thread are withdrawn) and joins
  // every thread. Idempotent; the destructor calls it.
  void stop();

 private:
  struct Connection;
  ConsoleServer(const ConsoleServerConfig& config, Services services, UniqueFd listenFd, UniqueFd wakeFd);
  void acceptLoop(const std::stop_token& stop);
  // Accepts what waits; false when the system had no descriptor or memory for a connection.
  bool acceptPending();
  void reapAndEnforceDeadlines();
  // The earliest deadline of a message being served (the past when a connection has ended, the
  // far future when none has one).
  [[nodiscard]] std::chrono::steady_clock::time_point nextDeadline() const;
  // Wakes the accepting thread.
  void ring() const;
  // A connection's thread: a message began, to be served by `deadline`.
  void beginMessage(Connection& c, std::chrono::steady_clock::time_point deadline);
  void serve(Connection& c, const std::stop_token& stop);

  ConsoleLimits limits_;
  ConsoleContext ctx_;
  ScreenshotTurn turn_;
  Pacer windowWork_;
  UniqueFd listenFd_;
  UniqueFd wakeFd_;
  std::uint16_t port_ = 0;
  std::mutex peersMutex_;
  std::shared_ptr<const ConsolePeers> peers_;
  std::atomic<std::size_t> open_{0};
  // When the accepting thread plans to wake up next (steady-clock ticks; the far future while it
  // plans).
  std::atomic<std::chrono::steady_clock::rep> wakeAt_{0};
  std::atomic<std::uint64_t> wakeUps_{0};
  std::list<std::unique_ptr<Connection>> connections_;  // the accepting thread's, until it is joined
  std::jthread acceptor_;
  std::once_flag stopped_;
};

}  // namespace pelorin
