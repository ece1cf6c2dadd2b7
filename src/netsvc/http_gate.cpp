#include "netsvc/http_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/thread_priority.h"
#include "platform/unique_fd.h"

namespace pelorin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSweep = std::chrono::milliseconds(50);
// How long accepting rests after the system refused a descriptor for a new connection; the
// connections waiting meanwhile stay in the listen queue.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

PeerAddress peerOf(const sockaddr_in& a) {
  std::array<char, INET_ADDRSTRLEN> text{};
  ::inet_ntop(AF_INET, &a.sin_addr, text.data(), text.size());
  return {text.data(), ntohs(a.sin_port)};
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Where the first request in a connection's buffer ends.
struct Framing {
  enum class Kind { Incomplete, Complete, Error } kind = Kind::Incomplete;
  std::size_t size = 0;  // Complete: bytes of head and body
  int status = 0;        // Error: the status to answer with
  bool expectContinue = false;
  std::size_t headSize = 0;
};

Framing frame(std::string_view in, const GateLimits& limits) {
  Framing f;
  const std::size_t end = in.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    if (in.size() > limits.maxHead) f = {Framing::Kind::Error, 0, 431};
    return f;
  }
  f.headSize = end + 4;
  if (f.headSize > limits.maxHead) return {Framing::Kind::Error, 0, 431};
  std::optional<std::size_t> length;
  std::size_t pos = in.find("\r\n");  // past the request line
  while (pos < end) {
    const std::size_t start = pos + 2;
    const std::size_t stop = in.find("\r\n", start);
    const std::string_view header = in.substr(start, stop - start);
    pos = stop;
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;  // the handler's parser answers it
    const std::string_view name = header.substr(0, colon);
    const std::string_view value = trim(header.substr(colon + 1));
    if (equalsNoCase(name, "content-length")) {
      if (value.empty() || value.size() > 18 ||
          value.find_first_not_of("0123456789") != std::string_view::npos)
        return {Framing::Kind::Error, 0, 400};
      std::size_t n = 0;
      for (const char c : value) n = n * 10 + static_cast<std::size_t>(c - '0');
      if (length && *length != n) return {Framing::Kind::Error, 0, 400};
      length = n;
    } else if (equalsNoCase(name, "transfer-encoding")) {
      // Bodies are taken only with a length: the page ignores them anyway.
      return {Framing::Kind::Error, 0, 411};
    } else if (equalsNoCase(name, "expect") && equalsNoCase(value, "100-continue")) {
      f.expectContinue = true;
    }
  }
  const std::size_t body = length.value_or(0);
  if (body > limits.maxBody) return {Framing::Kind::Error, 0, 413};
  f.size = f.headSize + body;
  f.kind = in.size() >= f.size ? Framing::Kind::Complete : Framing::Kind::Incomplete;
  return f;
}

std::string_view reason(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Error";
  }
}

}  // namespace

GateConnection::GateConnection(int fd, PeerAddress remote, PeerAddress local)
    : fd_(fd), remote_(std::move(remote)), local_(std::move(local)), waitStart_(Clock::now()) {}

GateConnection::~GateConnection() {
  if (fd_ >= 0) ::close(fd_);
}

GateConnection::GateConnection(GateConnection&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      remote_(std::move(o.remote_)),
      local_(std::move(o.local_)),
      in_(std::move(o.in_)),
      out_(std::move(o.out_)),
      outPos_(o.outPos_),
      waitStart_(o.waitStart_),
      outQueued_(o.outQueued_),
      continueSent_(o.continueSent_),
      closeAfterWrite_(o.closeAfterWrite_),
      peerDone_(o.peerDone_),
      served_(o.served_) {}

std::optional<std::uint32_t> GateConnection::handle(std::uint32_t events, const GateContext& ctx) {
  if ((events & (EPOLLERR | EPOLLHUP)) != 0 && (events & EPOLLIN) == 0) return std::nullopt;
  if ((events & EPOLLOUT) != 0 && !flush()) return std::nullopt;
  if ((events & EPOLLIN) != 0 && !readSome(ctx)) return std::nullopt;
  // Whole requests already buffered are answered now: a client that sent many at once may
  // send nothing more until it has their answers, so no input would come to wake us.
  do {
    process(ctx);
    if (!flush()) return std::nullopt;
  } while (!outputPending() && !closeAfterWrite_ && frame(in_, ctx.limits).kind != Framing::Kind::Incomplete);
  return wanted(ctx.limits);
}

// Reads what has arrived, up to the room of one request. False: the connection is to be closed.
bool GateConnection::readSome(const GateContext& ctx) {
  const std::size_t room = ctx.limits.maxHead + ctx.limits.maxBody + 1;
  while (in_.size() < room) {
    const std::size_t want = std::min(ctx.buffer.size(), room - in_.size());
    const ssize_t n = ::recv(fd_, ctx.buffer.data(), want, 0);
    if (n > 0) {
      in_.append(ctx.buffer.data(), static_cast<std::size_t>(n));
      // A short read took all there was: the next bytes wake the loop again.
      if (static_cast<std::size_t>(n) < want) return true;
      continue;
    }
    if (n == 0) {
      peerDone_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

void GateConnection::reject(int status, GateStats& stats) {
  out_.append("HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) +
              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  outQueued_ = Clock::now();
  closeAfterWrite_ = true;
  in_.clear();
  ++stats.rejected;
}

// Serves the complete requests buffered, in order, while the client takes the responses.
void GateConnection::process(const GateContext& ctx) {
  const GateLimits& limits = ctx.limits;
  while (!closeAfterWrite_ && out_.size() - outPos_ < limits.maxPendingOutput) {
    const Framing f = frame(in_, limits);
    if (f.kind == Framing::Kind::Error) {
      reject(f.status, ctx.stats);
      break;
    }
    if (f.kind == Framing::Kind::Incomplete) {
      if (f.expectContinue && !continueSent_ && in_.size() >= f.headSize) {
        out_.append("HTTP/1.1 100 Continue\r\n\r\n");
        outQueued_ = Clock::now();
        continueSent_ = true;
      }
      // The client has said all it will: answer what came whole, then close.
      if (peerDone_) closeAfterWrite_ = true;
      break;
    }
    ++served_;
    const bool last = served_ >= limits.maxRequestsPerConnection;
    if (!outputPending()) outQueued_ = Clock::now();
    bool keep = false;
    {
      const GateRequest request{std::string_view(in_).substr(0, f.size), remote_, local_, last};
      keep = ctx.handler.serve(request, out_);
    }
    ++ctx.stats.served;
    in_.erase(0, f.size);
    waitStart_ = Clock::now();
    continueSent_ = false;
    if (!keep || last) closeAfterWrite_ = true;
  }
}

// Writes pending output. False: the connection is to be closed.
bool GateConnection::flush() {
  while (outputPending()) {
    const ssize_t n = ::send(fd_, out_.data() + outPos_, out_.size() - outPos_, MSG_NOSIGNAL);
    if (n > 0) {
      outPos_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  out_.clear();
  outPos_ = 0;
  return !closeAfterWrite_ && !(peerDone_ && in_.empty());
}

// What the connection waits for: output room while responses are pending, input while there is
// room for it.
std::uint32_t GateConnection::wanted(const GateLimits& limits) const {
  std::uint32_t want = 0;
  if (outputPending()) want |= EPOLLOUT;
  const bool backlog = out_.size() - outPos_ >= limits.maxPendingOutput;
  if (!peerDone_ && !closeAfterWrite_ && !backlog && in_.size() <= limits.maxHead + limits.maxBody)
    want |= EPOLLIN;
  return want;
}

Clock::time_point GateConnection::deadline(const GateLimits& limits) const {
  if (outputPending()) return outQueued_ + limits.writeDeadline;
  if (in_.empty()) return waitStart_ + limits.idleTimeout;
  return waitStart_ + limits.requestDeadline;
}

struct HttpGate::Loop {
  struct Conn {
    GateConnection connection;
    std::uint32_t events = 0;  // registered with epoll
  };

  HttpGate& gate;
  UniqueFd epoll;
  std::unordered_map<int, Conn> conns;
  std::array<char, 16 * 1024> buffer{};
  GateContext context{gate.handler_, gate.limits_, gate.stats_, buffer};
  bool accepting = true;            // the listening socket is registered for input
  Clock::time_point acceptResumes;  // while not accepting: when to take connections again

  explicit Loop(HttpGate& g) : gate(g), epoll(::epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll.get() < 0) throw std::runtime_error(std::string("epoll: ") + std::strerror(errno));
    add(gate.listenFd_, EPOLLIN);
    add(gate.wakeFd_, EPOLLIN);
  }

  void add(int fd, std::uint32_t events) const {
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, fd, &e);
  }

  void run(const std::stop_token& stop) {
    std::array<epoll_event, 128> events{};
    auto nextSweep = Clock::now() + kSweep;
    while (!stop.stop_requested()) {
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(nextSweep - Clock::now()).count();
      const int n = ::epoll_wait(epoll.get(), events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(std::clamp<long long>(wait, 0, kSweep.count())));
      for (int i = 0; i < n; ++i) {
        const int fd = events[static_cast<std::size_t>(i)].data.fd;
        if (fd == gate.wakeFd_) return;
        if (fd == gate.listenFd_) {
          acceptAll();
        } else if (const auto it = conns.find(fd); it != conns.end()) {
          handle(it->second, events[static_cast<std::size_t>(i)].events);
        }
      }
      if (!accepting && Clock::now() >= acceptResumes) setAccepting(true);
      if (Clock::now() >= nextSweep) {
        sweep();
        nextSweep = Clock::now() + kSweep;
      }
    }
  }

  void acceptAll() {
    for (;;) {
      sockaddr_in remote{};
      socklen_t len = sizeof remote;
      const int fd =
          ::accept4(gate.listenFd_, reinterpret_cast<sockaddr*>(&remote), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // Out of descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM): the waiting connection
        // would wake the loop again at once. Rest a while instead; closing connections or the
        // program's own files give descriptors back meanwhile.
        setAccepting(false);
        acceptResumes = Clock::now() + kAcceptPause;
        ++gate.stats_.acceptPauses;
        return;
      }
      UniqueFd owned(fd);
      if (conns.size() >= gate.limits_.maxConnections) {
        ++gate.stats_.refused;
        continue;  // closed at once
      }
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      sockaddr_in local{};
      len = sizeof local;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
      add(fd, EPOLLIN);
      conns.emplace(fd, Conn{GateConnection(owned.release(), peerOf(remote), peerOf(local)), EPOLLIN});
      ++gate.stats_.accepted;
      gate.stats_.open = conns.size();
    }
  }

  void setAccepting(bool on) {
    epoll_event e{};
    e.events = on ? std::uint32_t{EPOLLIN} : 0U;
    e.data.fd = gate.listenFd_;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, gate.listenFd_, &e);
    accepting = on;
  }

  void close(int fd) {
    ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
    auto closing = conns.extract(fd);
    gate.stats_.open = conns.size();  // counted before the peer can see the close
  }

  void handle(Conn& c, std::uint32_t events) {
    const int fd = c.connection.fd();
    const std::optional<std::uint32_t> want = c.connection.handle(events, context);
    if (!want) {
      close(fd);
      return;
    }
    if (*want == c.events) return;
    epoll_event e{};
    e.events = *want;
    e.data.fd = fd;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, fd, &e);
    c.events = *want;
  }

  void sweep() {
    const auto now = Clock::now();
    std::vector<int> expired;
    for (auto& [fd, c] : conns)
      if (now >= c.connection.deadline(gate.limits_)) expired.push_back(fd);
    for (const int fd : expired) {
      ++gate.stats_.timedOut;
      close(fd);
    }
  }
};

HttpGate::HttpGate(RequestHandler& handler, std::uint16_t port, std::string_view address, GateLimits limits)
    : handler_(handler), limits_(limits) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  const int on = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!address.empty() && ::inet_pton(AF_INET, std::string(address).c_str(), &a.sin_addr) != 1)
    throw std::runtime_error("invalid address: " + std::string(address));
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0)
    throw std::runtime_error("TCP port " + std::to_string(port) + ": " + std::strerror(errno));
  socklen_t len = sizeof a;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));

  listenFd_ = listener.release();
  wakeFd_ = wake.release();
  try {
    auto loop = std::make_shared<Loop>(*this);
    thread_ = std::jthread([loop](const std::stop_token& stop) mutable {
      lowerCurrentThreadPriority();  // ten nice steps below the window thread
      loop->run(stop);
      loop.reset();  // the connections close on this thread, before the gate's descriptors
    });
  } catch (...) {
    ::close(listenFd_);
    ::close(wakeFd_);
    throw;
  }
}

HttpGate::~HttpGate() {
  thread_.request_stop();
  const std::uint64_t one = 1;
  if (wakeFd_ >= 0) static_cast<void>(::write(wakeFd_, &one, sizeof one));
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
  ::close(wakeFd_);
}

}  // namespace pelorin
