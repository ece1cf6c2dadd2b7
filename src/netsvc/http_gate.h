#pragma once
// The gate in front of the status page's HTTP handling: one thread that accepts connections on
// a TCP port, reads requests without blocking, parses them and hands each complete request (head
// and body, both within their limits) to a RequestHandler, which writes the whole response.
//
// Requests are framed and parsed by Boost.Beast's request parser alone, strictly: what a strict
// proxy in front could frame differently (a blank before a header's colon, a bare LF, a folded
// header line, a malformed or conflicting Content-Length) is answered 400 and the connection
// closed, so a body is never taken for a request of its own. Chunked bodies are refused (411).
//
// Why not a thread per connection with per-read timeouts: a client that trickles a byte a second
// keeps such a thread forever, and a few hundred of them starve the page. Here a connection costs
// a buffer, not a thread; every request has one deadline from the moment the connection starts
// waiting for it, whatever the client trickles; connections beyond the cap are closed at once.
// Responses are queued and written as the client takes them, so a client that does not read
// holds only its own connection. When the system has no descriptor for a new connection, accepting
// rests for a moment instead of retrying at once. The thread wakes only for an event or the
// earliest deadline of its connections; with none open, only for a new one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/unique_fd.h"

namespace pelorin {

struct GateLimits {
  std::size_t maxConnections = 1000;                  // open at once; more are closed at once
  std::size_t maxHead = 8 * 1024;                     // request line and headers
  std::size_t maxBody = 16 * 1024;                    // Content-Length of a request body
  std::chrono::milliseconds requestDeadline{10'000};  // from the wait's start to the whole request
  std::chrono::milliseconds idleTimeout{5'000};       // no byte of the next request
  std::chrono::milliseconds writeDeadline{10'000};    // a response not taken by then: closed
  std::size_t maxRequestsPerConnection = 1000;        // keep-alive ends after this many
  std::size_t maxPendingOutput = 64 * 1024;           // unread responses; reading pauses beyond
};

// A complete request as the gate hands it over; its body, within the limit, is read and dropped.
struct GateRequest {
  std::string_view method;  // as sent: "GET", "HEAD", ...
  bool keepAlive = true;    // the client keeps the connection (HTTP/1.1 without "close", ...)
  bool last = false;        // the connection's last request: the response must close it
};

class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // Appends the complete response to `out` and returns whether the connection stays open.
  // Called on the gate's thread, one request at a time. Must not throw.
  virtual bool serve(const GateRequest& request, std::string& out) = 0;
};

struct GateStats {
  std::atomic<std::uint64_t> accepted{0};
  std::atomic<std::uint64_t> refused{0};   // closed at once: over the connection cap
  std::atomic<std::uint64_t> timedOut{0};  // closed at a deadline
  std::atomic<std::uint64_t> rejected{0};  // answered with an error status and closed
  std::atomic<std::uint64_t> served{0};    // requests handed to the handler
  std::atomic<std::uint64_t> open{0};
  std::atomic<std::uint64_t> acceptPauses{0};  // accepting rested: no descriptor for a connection
  std::atomic<std::uint64_t> wakeUps{0};       // the thread's waits that ended
};

// What a connection needs from its gate.
struct GateContext {
  RequestHandler& handler;
  const GateLimits& limits;
  GateStats& stats;
  std::span<char> buffer;  // scratch for reading, shared by the gate's connections
};

// One connection of the gate, apart from the loop that waits for it: its socket (a connected,
// non-blocking stream socket it owns and closes), what has been read of its requests and the
// responses it still owes. The gate's thread hands it the events epoll reported for the socket;
// anything else may drive it the same way to choose exactly when bytes arrive.
class GateConnection {
 public:
  explicit GateConnection(UniqueFd fd);
  ~GateConnection();
  GateConnection(GateConnection&& other) noexcept;
  GateConnection& operator=(GateConnection&&) = delete;
  GateConnection(const GateConnection&) = delete;
  GateConnection& operator=(const GateConnection&) = delete;

  [[nodiscard]] int fd() const { return fd_.get(); }

  // Handles `events` (EPOLLIN, EPOLLOUT, EPOLLERR, EPOLLHUP): writes what the peer takes, reads
  // what arrived, serves the whole requests buffered in order. Returns the events to wait for
  // next, or nothing when the connection is done and is to be closed.
  [[nodiscard]] std::optional<std::uint32_t> handle(std::uint32_t events, const GateContext& ctx);

  // When the connection is closed unless something happens first: a response not taken, a
  // request not whole, or no byte of the next request in time.
  [[nodiscard]] std::chrono::steady_clock::time_point deadline(const GateLimits& limits) const;

 private:
  struct Parsing;
  struct Progress;

  [[nodiscard]] bool outputPending() const { return outPos_ < out_.size(); }
  [[nodiscard]] bool readSome(const GateContext& ctx);
  [[nodiscard]] Progress parse(const GateLimits& limits);
  void reject(int status, GateStats& stats);
  void process(const GateContext& ctx);
  [[nodiscard]] bool flush();
  [[nodiscard]] std::uint32_t wanted(const GateLimits& limits) const;

  UniqueFd fd_;
  std::unique_ptr<Parsing> parsing_;  // the current request as far as it is parsed
  std::string in_;
  std::string out_;
  std::size_t outPos_ = 0;
  std::chrono::steady_clock::time_point waitStart_;  // the current request's wait began
  std::chrono::steady_clock::time_point outQueued_;  // the pending output was queued
  bool continueSent_ = false;                        // 100 Continue written for the current request
  bool closeAfterWrite_ = false;
  bool peerDone_ = false;  // the client shut down its side
  std::size_t served_ = 0;
};

class HttpGate {
 public:
  // Listens on `port` (0: one the system chooses) of the IPv4 `address` (empty: every address) and
  // starts the thread, at a lower priority than the caller's so the displays come first. Throws
  // std::runtime_error when the port cannot be bound. `handler` must outlive the gate.
  HttpGate(RequestHandler& handler, std::uint16_t port, std::string_view address = {},
           GateLimits limits = {});
  // Stops the thread and closes every connection; the handler is not called after this returns.
  ~HttpGate();
  HttpGate(const HttpGate&) = delete;
  HttpGate& operator=(const HttpGate&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const GateStats& stats() const { return stats_; }

 private:
  struct Loop;
  RequestHandler& handler_;
  GateLimits limits_;
  UniqueFd listenFd_;
  UniqueFd wakeFd_;
  std::uint16_t port_ = 0;
  GateStats stats_;
  std::jthread thread_;
};

}  // namespace pelorin
