// libFuzzer target: the bytes of one status-page connection arriving in whatever pieces the
// input chooses, read and parsed into requests by the gate exactly as its thread does (the same
// connection code and parser, driven here one readiness event at a time over a socket pair).
//
// Input: one byte of options, then pieces, each a byte (bit 7: the client reads its responses
// before sending; bits 0..6: the length) and that many bytes. After the last piece the client
// shuts down its side and reads to the end.
//
// Whatever the pieces, the parser neither crashes nor reads out of bounds, the connection's last
// request is marked so, the connection is closed once the client has said all it will and has
// its answers, and the requests and responses are those of the same bytes arriving all at once
// (but for the interim 100 Continue, which depends on when the head arrives): where a request
// ends and whether it is refused depends on the bytes alone.

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netsvc/http_gate.h"

namespace {

using namespace pelorin;

class CheckingHandler final : public RequestHandler {
 public:
  explicit CheckingHandler(const GateLimits& limits) : limits_(limits) {}
  bool serve(const GateRequest& request, std::string& out) override {
    if (request.method.empty()) __builtin_trap();
    served.push_back(std::string(request.method) + (request.keepAlive ? " keep" : " close"));
    if (request.last != (served.size() == limits_.maxRequestsPerConnection)) __builtin_trap();
    out += "R" + std::to_string(served.size()) + "\n";
    return request.keepAlive;
  }
  std::vector<std::string> served;

 private:
  const GateLimits& limits_;
};

struct Run {
  GateLimits limits;
  GateStats stats;
  CheckingHandler handler{limits};
  std::array<char, 512> buffer{};
  GateContext context{handler, limits, stats, buffer};
  std::optional<GateConnection> connection;
  std::uint32_t waitingFor = EPOLLIN;
  int client = -1;
  std::string received;

  explicit Run(std::uint8_t options) {
    limits.maxHead = 64 + (options & 3) * 256;
    limits.maxBody = (options >> 2 & 3) * 200;
    limits.maxRequestsPerConnection = 1 + (options >> 4 & 7);
    limits.maxPendingOutput = options & 0x80 ? 8 : 64 * 1024;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    // A small send buffer, so that responses the client does not read hold the gate's output.
    const int size = 4096;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    connection.emplace(UniqueFd(fds[0]));
    client = fds[1];
  }
  ~Run() { ::close(client); }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Hands the connection what its socket is ready for, as epoll would, until it waits.
  void pump() {
    for (int round = 0; round < 10'000 && connection; ++round) {
      pollfd p{connection->fd(), 0, 0};
      if (waitingFor & EPOLLIN) p.events |= POLLIN;
      if (waitingFor & EPOLLOUT) p.events |= POLLOUT;
      // libFuzzer's timer signal may interrupt any call here.
      int ready = 0;
      while ((ready = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
      }
      if (ready < 0) std::abort();
      std::uint32_t events = 0;
      if (p.revents & POLLIN) events |= EPOLLIN;
      if (p.revents & POLLOUT) events |= EPOLLOUT;
      if (p.revents & POLLERR) events |= EPOLLERR;
      if (p.revents & POLLHUP) events |= EPOLLHUP;
      if (events == 0) return;
      const auto want = connection->handle(events, context);
      if (!want) {
        connection.reset();
        return;
      }
      waitingFor = *want;
    }
  }

  void read() {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      received.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void send(std::string_view bytes) {
    for (int stalls = 0; !bytes.empty();) {
      const ssize_t n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        stalls = 0;
        continue;
      }
      // The gate has closed, or its side is full: let it work. A gate that takes nothing more,
      // answers nothing and keeps the connection open would hold the client until a deadline.
      if (!connection) return;
      if (++stalls > 1000) __builtin_trap();
      pump();
      read();
    }
  }

  void finish() {
    ::shutdown(client, SHUT_WR);
    for (int round = 0; round < 1000 && connection; ++round) {
      pump();
      read();
    }
    if (connection) __builtin_trap();  // the client said all it will and the gate still waits
    read();
  }
};

std::string withoutContinue(std::string s) {
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  for (auto at = s.find(kContinue); at != std::string::npos; at = s.find(kContinue, at))
    s.erase(at, kContinue.size());
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  Run pieces(options);
  std::string whole;
  while (!rest.empty()) {
    const auto head = static_cast<std::uint8_t>(rest.front());
    rest.remove_prefix(1);
    const std::string_view piece = rest.substr(0, head & 0x7F);
    rest.remove_prefix(piece.size());
    whole += piece;
    if (head & 0x80) pieces.read();
    pieces.send(piece);
    pieces.pump();
  }
  pieces.finish();

  Run once(options);
  once.send(whole);
  once.pump();
  once.finish();

  if (pieces.handler.served != once.handler.served) __builtin_trap();
  if (withoutContinue(pieces.received) != withoutContinue(once.received)) __builtin_trap();
  return 0;
}
