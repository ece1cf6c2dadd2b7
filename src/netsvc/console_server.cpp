#include "netsvc/console_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/thread_priority.h"
#include "platform/unique_fd.h"

namespace pelorin {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The poll timeout for `until`: whole milliseconds rounded up, so that a wait never ends before
// it; none (-1) for the far future.
int millisUntil(SteadyClock::time_point until) {
  if (until == SteadyClock::time_point::max()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now()).count();
  if (left <= 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

// Waits until `fd` is ready for `events` (or has failed or been shut down, which the next read or
// write reports), or `until` has passed.
bool waitReady(int fd, short events, SteadyClock::time_point until) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int timeout = millisUntil(until);
    const int r = ::poll(&p, 1, timeout);
    if (r > 0) return true;
    if (r == 0) {
      if (SteadyClock::now() >= until) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

bool readExact(int fd, std::span<std::uint8_t> out, SteadyClock::time_point until) {
  std::size_t got = 0;
  while (got < out.size()) {
    if (!waitReady(fd, POLLIN, until)) return false;
    const ssize_t r = ::recv(fd, out.data() + got, out.size() - got, 0);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r == 0) {
      return false;  // the peer closed mid-message: nothing is carried out
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes, SteadyClock::time_point until) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (!waitReady(fd, POLLOUT, until)) return false;
    const ssize_t r = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (r > 0) {
      sent += static_cast<std::size_t>(r);
    } else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
  }
  return true;
}

// After a reply: our side is finished; bytes the peer still sends are read and dropped for a
// short while, since closing with unread bytes resets the connection and may throw away the reply
// before the peer has read it.
void closeGently(int fd, SteadyClock::time_point until) {
  ::shutdown(fd, SHUT_WR);
  const auto end = std::min(until, SteadyClock::now() + std::chrono::milliseconds(200));
  std::array<std::uint8_t, 4096> sink{};
  for (std::size_t dropped = 0; dropped < 65'536;) {
    if (!waitReady(fd, POLLIN, end)) return;
    const ssize_t r = ::recv(fd, sink.data(), sink.size(), 0);
    if (r == 0) return;
    if (r < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return;
    }
    dropped += static_cast<std::size_t>(r);
  }
}

// Has the system probe a connection that stays silent, so that a peer gone without closing it
// (switched off, unplugged) ends the connection. False, with errno, when it cannot be had.
bool enableKeepAlive(int fd, const ConsoleLimits& limits) {
  const int on = 1;
  const int idle = static_cast<int>(limits.keepAliveIdle.count());
  const int interval = static_cast<int>(limits.keepAliveInterval.count());
  const int probes = limits.keepAliveProbes;
  return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}

PeerName peerName(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return {text, std::to_string(ntohs(a.sin_port))};
}

}  // namespace

struct ConsoleServer::Connection {
  UniqueFd fd;  // the serving thread's; it closes it
  in_addr_t address = 0;
  PeerName peer;
  std::atomic<SteadyClock::rep> deadline{0};  // of the message being served; 0 between messages
  std::atomic<bool> done{false};
  std::jthread thread;
};

std::unique_ptr<ConsoleServer> ConsoleServer::start(const ConsoleServerConfig& config, Services services,
                                                    std::string* error) {
  const auto fail = [&](const std::string& what) -> std::unique_ptr<ConsoleServer> {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return nullptr;
  };
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(config.port);
  if (::inet_pton(AF_INET, config.address.c_str(), &a.sin_addr) != 1) {
    errno = EINVAL;
    return fail("console address " + config.address);
  }
  UniqueFd listenFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (listenFd.get() < 0) return fail("console socket");
  const int one = 1;
  ::setsockopt(listenFd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listenFd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
    return fail("console port " + std::to_string(config.port));
  if (::listen(listenFd.get(), 128) != 0) return fail("console listen");
  UniqueFd wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (wakeFd.get() < 0) return fail("console eventfd");
  std::unique_ptr<ConsoleServer> server(
      new ConsoleServer(config, std::move(services), std::move(listenFd), std::move(wakeFd)));
  return server;
}

ConsoleServer::ConsoleServer(const ConsoleServerConfig& config, Services services, UniqueFd listenFd,
                             UniqueFd wakeFd)
    : limits_(config.limits),
      windowWork_(config.limits.windowWorkPerSecond, config.limits.windowWorkBurst),
      listenFd_(std::move(listenFd)),
      wakeFd_(std::move(wakeFd)),
      peers_(std::make_shared<const ConsolePeers>()) {
  ctx_.window = services.window;
  ctx_.handover = services.handover;
  ctx_.schedules = services.schedules;
  ctx_.log = std::move(services.log);
  ctx_.turn = &turn_;
  ctx_.windowWork = &windowWork_;
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ::getsockname(listenFd_.get(), reinterpret_cast<sockaddr*>(&bound), &len);
  port_ = ntohs(bound.sin_port);
  acceptor_ = std::jthread([this](const std::stop_token& stop) { acceptLoop(stop); });
}

ConsoleServer::~ConsoleServer() { stop(); }

void ConsoleServer::setPeers(ConsolePeers peers) {
  for (const auto& entry : peers.rejected) {
    if (ctx_.log) ctx_.log(safeLogLine("ConsolePeersIP: pominięto \"" + entry + "\""));
  }
  auto shared = std::make_shared<const ConsolePeers>(std::move(peers));
  std::lock_guard lock(peersMutex_);
  peers_ = std::move(shared);
}

void ConsoleServer::stop() {
  std::call_once(stopped_, [this] {
    acceptor_.request_stop();
    ring();
    if (acceptor_.joinable()) acceptor_.join();
    // Each connection's stop request shuts its socket down and withdraws its waits for the
    // window thread; then all are joined.
    for (auto& c : connections_) c->thread.request_stop();
    connections_.clear();
  });
}

void ConsoleServer::acceptLoop(const std::stop_token& stop) {
  lowerCurrentThreadPriority();
  // Accepting rests for a moment after the system had no descriptor (or memory) for a new
  // connection: the waiting connection would wake the loop again at once.
  constexpr auto kAcceptPause = std::chrono::milliseconds(100);
  auto acceptResumes = SteadyClock::time_point{};
  while (!stop.stop_requested()) {
    // The loop sleeps until a connection comes in, a connection's thread rings (it began a message
    // due before the planned wake-up, or it ended), or the earliest deadline passes: that of a
    // message being served, or the end of a rest. Idle connections have no deadline.
    // Until the wake-up is planned, every deadline a connection sets rings.
    wakeAt_ = SteadyClock::time_point::max().time_since_epoch().count();
    auto until = nextDeadline();
    const bool resting = SteadyClock::now() < acceptResumes;
    if (resting) until = std::min(until, acceptResumes);
    wakeAt_ = until.time_since_epoch().count();
    // A negative descriptor is left out of the poll.
    std::array<pollfd, 2> p{pollfd{resting ? -1 : listenFd_.get(), POLLIN, 0},
                            pollfd{wakeFd_.get(), POLLIN, 0}};
    const int r = ::poll(p.data(), p.size(), millisUntil(until));
    wakeUps_.fetch_add(1, std::memory_order_relaxed);
    if (stop.stop_requested()) break;
    if (r > 0 && (p[1].revents & POLLIN) != 0) {
      std::uint64_t rings = 0;
      [[maybe_unused]] const auto got = ::read(wakeFd_.get(), &rings, sizeof rings);
    }
    if (r > 0 && (p[0].revents & POLLIN) != 0 && !acceptPending())
      acceptResumes = SteadyClock::now() + kAcceptPause;
    reapAndEnforceDeadlines();
  }
}

SteadyClock::time_point ConsoleServer::nextDeadline() const {
  auto next = SteadyClock::time_point::max();
  for (const auto& c : connections_) {
    if (c->done) return SteadyClock::time_point{};  // to be joined now
    if (const auto d = c->deadline.load(); d != 0)
      next = std::min(next, SteadyClock::time_point(SteadyClock::duration(d)));
  }
  return next;
}

void ConsoleServer::ring() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto w = ::write(wakeFd_.get(), &one, sizeof one);
}

void ConsoleServer::beginMessage(Connection& c, SteadyClock::time_point deadline) {
  const auto d = deadline.time_since_epoch().count();
  c.deadline = d;
  // The accepting thread holds connections to their deadlines; it is woken only when this one
  // comes before the wake-up it has planned.
  if (d < wakeAt_.load()) ring();
}

bool ConsoleServer::acceptPending() {
  for (int i = 0; i < 256; ++i) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    UniqueFd fd(
        ::accept4(listenFd_.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (fd.get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;  // otherwise out of descriptors or memory
    }
    std::shared_ptr<const ConsolePeers> peers;
    {
      std::lock_guard lock(peersMutex_);
      peers = peers_;
    }
    if (peer.ss_family != AF_INET || !peers->admits(peer)) continue;  // closed unread
    sockaddr_in from{};
    std::memcpy(&from, &peer, sizeof from);
    reapAndEnforceDeadlines();
    if (connections_.size() >= limits_.maxConnections) continue;  // closed at once
    const auto fromPeer = std::count_if(connections_.begin(), connections_.end(),
                                        [&](const auto& c) { return c->address == from.sin_addr.s_addr; });
    if (static_cast<std::size_t>(fromPeer) >= limits_.maxConnectionsPerPeer) continue;  // closed at once
    if (!enableKeepAlive(fd.get(), limits_)) {
      // Without it a peer that vanished would hold its connection for good.
      if (ctx_.log)
        ctx_.log(safeLogLine("Połączenie z " + peerName(from).address +
                             " zamknięte, keep-alive: " + std::strerror(errno)));
      continue;
    }

    auto c = std::make_unique<Connection>();
    c->fd = std::move(fd);
    c->address = from.sin_addr.s_addr;
    c->peer = peerName(from);
    Connection& ref = *c;
    ++open_;
    try {
      c->thread = std::jthread([this, &ref](const std::stop_token& connectionStop) {
        serve(ref, connectionStop);
        ref.fd.close();
        --open_;
        ref.done = true;
        ring();  // to be joined
      });
    } catch (const std::system_error&) {
      --open_;  // no thread to be had: the connection is closed unserved
      continue;
    }
    connections_.push_back(std::move(c));
  }
  return true;
}

void ConsoleServer::reapAndEnforceDeadlines() {
  const auto now = SteadyClock::now().time_since_epoch().count();
  for (auto it = connections_.begin(); it != connections_.end();) {
    Connection& c = **it;
    if (c.done) {
      it = connections_.erase(it);  // joins a thread that has finished
      continue;
    }
    // Past its deadline a connection is stopped wherever it waits, also on the window thread.
    const auto deadline = c.deadline.load();
    if (deadline != 0 && now >= deadline) c.thread.request_stop();
    ++it;
  }
}

void ConsoleServer::serve(Connection& c, const std::stop_token& stop) {
  lowerCurrentThreadPriority();
  // A stop request (deadline or shutdown) shuts the socket down, which ends any read or write.
  // The callback is gone before the thread closes the descriptor.
  const std::stop_callback wake(stop, [fd = c.fd.get()] { ::shutdown(fd, SHUT_RDWR); });
  std::vector<std::uint8_t> body;
  TokenBucket messages(limits_.messagesPerSecond, limits_.messageBurst);
  while (!stop.stop_requested()) {
    // A peer faster than its rate waits here, unread: its messages stay in the socket buffers.
    const auto now = SteadyClock::now();
    if (const auto wait = messages.take(now); wait > SteadyClock::duration::zero()) {
      if (!sleepUntil(stop, now + wait)) return;
    }
    // However long the peer is silent: it ends the connection, or keep-alive finds it gone.
    if (!waitReady(c.fd.get(), POLLIN, SteadyClock::time_point::max())) return;
    const auto deadline = SteadyClock::now() + limits_.messageDeadline;
    beginMessage(c, deadline);

    std::array<std::uint8_t, kLengthFieldSize> length{};
    if (!readExact(c.fd.get(), length, deadline)) return;
    const std::uint32_t n = readBodyLength(length);
    if (!acceptableBodyLength(n)) return;  // shorter than a head or longer than any command
    body.resize(n);
    if (!readExact(c.fd.get(), body, deadline)) return;

    ConsoleOutcome outcome = serveConsoleMessage(body, c.peer, ctx_, stop, deadline);
    if (outcome.next == ConsoleOutcome::Next::Close) return;
    if (outcome.next == ConsoleOutcome::Next::ReplyAndClose) {
      if (writeAll(c.fd.get(), outcome.reply, deadline)) closeGently(c.fd.get(), deadline);
      return;
    }
    c.deadline = 0;
  }
}

}  // namespace pelorin
