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
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <cerrno>
#include <cstring>
#include <limits>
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

// How long accepting rests after the system refused a descriptor for a new connection; the
// connections waiting meanwhile stay in the listen queue.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

namespace http = boost::beast::http;
using boost::beast::error_code;

// One request as Beast's parser reads it: what the gate and the handler need of the head, the
// body read and dropped.
class RequestParser final : public http::basic_parser<true> {
 public:
  explicit RequestParser(const GateLimits& limits) {
    header_limit(static_cast<std::uint32_t>(
        std::min<std::size_t>(limits.maxHead, std::numeric_limits<std::uint32_t>::max())));
    body_limit(limits.maxBody);
    eager(false);  // the first put stops after the head, so the head's bytes are known
  }

  [[nodiscard]] const std::string& method() const { return method_; }
  [[nodiscard]] bool expectsContinue() const { return expectContinue_; }

 private:
  void on_request_impl(http::verb, boost::beast::string_view method, boost::beast::string_view, int,
                       error_code&) override {
    method_.assign(method.data(), method.size());
  }
  void on_response_impl(int, boost::beast::string_view, int, error_code&) override {}
  void on_field_impl(http::field name, boost::beast::string_view, boost::beast::string_view value,
                     error_code& ec) override {
    // Bodies are taken only with a length: the page ignores them anyway.
    if (name == http::field::transfer_encoding) ec = http::error::bad_transfer_encoding;
    if (name == http::field::expect && boost::beast::iequals(value, "100-continue")) expectContinue_ = true;
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(boost::beast::string_view body, error_code&) override { return body.size(); }
  void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body, error_code&) override {
    return body.size();
  }
  void on_finish_impl(error_code&) override {}

  std::string method_;
  bool expectContinue_ = false;
};

int statusOf(const error_code& ec) {
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::bad_transfer_encoding) return 411;
  return 400;
}

// A header line continued on the next (obs-fold): Beast joins it, a proxy in front may not.
bool folded(std::string_view head) {
  return head.find("\n ") != std::string_view::npos || head.find("\n\t") != std::string_view::npos;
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

// The current request: its parser once the head is whole, and how much of the buffer it took.
struct GateConnection::Parsing {
  std::optional<RequestParser> parser;
  std::size_t parsed = 0;     // bytes of the buffer the parser has taken
  std::size_t headTried = 0;  // the buffer's size when the head was last found incomplete
  int refused = 0;            // the status the request is refused with, once it is
};

struct GateConnection::Progress {
  enum class Kind { Incomplete, Complete, Error } kind = Kind::Incomplete;
  int status = 0;  // Error: the status to answer with
};

GateConnection::GateConnection(UniqueFd fd)
    : fd_(std::move(fd)), parsing_(std::make_unique<Parsing>()), waitStart_(Clock::now()) {}

GateConnection::~GateConnection() = default;

GateConnection::GateConnection(GateConnection&& o) noexcept = default;

std::optional<std::uint32_t> GateConnection::handle(std::uint32_t events, const GateContext& ctx) {
  if ((events & (EPOLLERR | EPOLLHUP)) != 0 && (events & EPOLLIN) == 0) return std::nullopt;
  if ((events & EPOLLOUT) != 0 && !flush()) return std::nullopt;
  if ((events & EPOLLIN) != 0 && !readSome(ctx)) return std::nullopt;
  // Whole requests already buffered are answered now: a client that sent many at once may
  // send nothing more until it has their answers, so no input would come to wake us.
  do {
    process(ctx);
    if (!flush()) return std::nullopt;
  } while (!outputPending() && !closeAfterWrite_ && parse(ctx.limits).kind != Progress::Kind::Incomplete);
  return wanted(ctx.limits);
}

// Reads what has arrived, up to the room of one request. False: the connection is to be closed.
bool GateConnection::readSome(const GateContext& ctx) {
  const std::size_t room = ctx.limits.maxHead + ctx.limits.maxBody + 1;
  while (in_.size() < room) {
    const std::size_t want = std::min(ctx.buffer.size(), room - in_.size());
    const ssize_t n = ::recv(fd_.get(), ctx.buffer.data(), want, 0);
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
  parsing_->parser.reset();
  ++stats.rejected;
}

// Parses what is buffered of the current request. Until its head is whole the head is parsed
// again from its first byte as more arrives, so what is found depends only on the bytes, never
// on the pieces they came in; then the body is read off as it arrives.
GateConnection::Progress GateConnection::parse(const GateLimits& limits) {
  using Kind = Progress::Kind;
  Parsing& p = *parsing_;
  const auto refuse = [&p](int status) {
    p.parser.reset();
    p.refused = status;
    return Progress{Kind::Error, status};
  };
  if (p.refused != 0) return {Kind::Error, p.refused};
  if (!p.parser) {
    if (in_.size() == p.headTried) return {};  // nothing new since the head was found incomplete
    RequestParser& parser = p.parser.emplace(limits);
    // The parser is given no more than a head may have: it limits the request line and the
    // header fields each on its own.
    const std::size_t window = std::min(in_.size(), limits.maxHead);
    error_code ec;
    const std::size_t head = parser.put(boost::asio::buffer(in_.data(), window), ec);
    if (ec == http::error::need_more) {
      if (window == limits.maxHead) return refuse(431);
      p.parser.reset();
      p.headTried = in_.size();
      return {};
    }
    if (ec) return refuse(statusOf(ec));
    if (folded(std::string_view(in_).substr(0, head))) return refuse(400);
    p.parsed = head;
  }
  RequestParser& parser = *p.parser;
  if (!parser.is_done() && p.parsed < in_.size()) {
    error_code ec;
    p.parsed += parser.put(boost::asio::buffer(in_.data() + p.parsed, in_.size() - p.parsed), ec);
    if (ec && ec != http::error::need_more) return refuse(statusOf(ec));
  }
  return {parser.is_done() ? Kind::Complete : Kind::Incomplete};
}

// Serves the complete requests buffered, in order, while the client takes the responses.
void GateConnection::process(const GateContext& ctx) {
  const GateLimits& limits = ctx.limits;
  Parsing& p = *parsing_;
  while (!closeAfterWrite_ && out_.size() - outPos_ < limits.maxPendingOutput) {
    const Progress progress = parse(limits);
    if (progress.kind == Progress::Kind::Error) {
      reject(progress.status, ctx.stats);
      break;
    }
    if (progress.kind == Progress::Kind::Incomplete) {
      if (p.parser && p.parser->expectsContinue() && !continueSent_) {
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
    const GateRequest request{p.parser->method(), p.parser->keep_alive(), last};
    const bool keep = ctx.handler.serve(request, out_);
    ++ctx.stats.served;
    in_.erase(0, p.parsed);
    p.parser.reset();
    p.parsed = 0;
    p.headTried = 0;
    waitStart_ = Clock::now();
    continueSent_ = false;
    if (!keep || last) closeAfterWrite_ = true;
  }
}

// Writes pending output. False: the connection is to be closed.
bool GateConnection::flush() {
  while (outputPending()) {
    const ssize_t n = ::send(fd_.get(), out_.data() + outPos_, out_.size() - outPos_, MSG_NOSIGNAL);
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
  // No later than the earliest deadline of the open connections (one may have moved on since);
  // max(): no connection open, nothing to wake for.
  Clock::time_point nextDeadline = Clock::time_point::max();

  explicit Loop(HttpGate& g) : gate(g), epoll(::epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll.get() < 0) throw std::runtime_error(std::string("epoll: ") + std::strerror(errno));
    add(gate.listenFd_.get(), EPOLLIN);
    add(gate.wakeFd_.get(), EPOLLIN);
  }

  void add(int fd, std::uint32_t events) const {
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, fd, &e);
  }

  void run(const std::stop_token& stop) {
    std::array<epoll_event, 128> events{};
    while (!stop.stop_requested()) {
      const int n = ::epoll_wait(epoll.get(), events.data(), static_cast<int>(events.size()), timeout());
      ++gate.stats_.wakeUps;
      for (int i = 0; i < n; ++i) {
        const int fd = events[static_cast<std::size_t>(i)].data.fd;
        if (fd == gate.wakeFd_.get()) return;
        if (fd == gate.listenFd_.get()) {
          acceptAll();
        } else if (const auto it = conns.find(fd); it != conns.end()) {
          handle(it->second, events[static_cast<std::size_t>(i)].events);
        }
      }
      const auto now = Clock::now();
      if (!accepting && now >= acceptResumes) setAccepting(true);
      if (now >= nextDeadline) sweep(now);
    }
  }

  // How long epoll may wait: until the next deadline, rounded up to whole milliseconds (rounded
  // down, the wait would end just before it and find nothing due); with no deadline, until an
  // event.
  [[nodiscard]] int timeout() const {
    const Clock::time_point next = accepting ? nextDeadline : std::min(nextDeadline, acceptResumes);
    if (next == Clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, std::numeric_limits<int>::max()));
  }

  // A connection's deadline may have come closer: the loop wakes for it.
  void watch(const GateConnection& c) { nextDeadline = std::min(nextDeadline, c.deadline(gate.limits_)); }

  void acceptAll() {
    for (;;) {
      UniqueFd owned(::accept4(gate.listenFd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!owned.valid()) {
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
      if (conns.size() >= gate.limits_.maxConnections) {
        ++gate.stats_.refused;
        continue;  // closed at once
      }
      const int fd = owned.get();
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      add(fd, EPOLLIN);
      const auto added = conns.emplace(fd, Conn{GateConnection(std::move(owned)), EPOLLIN}).first;
      watch(added->second.connection);
      ++gate.stats_.accepted;
      gate.stats_.open = conns.size();
    }
  }

  void setAccepting(bool on) {
    epoll_event e{};
    e.events = on ? std::uint32_t{EPOLLIN} : 0U;
    e.data.fd = gate.listenFd_.get();
    ::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, gate.listenFd_.get(), &e);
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
    watch(c.connection);
    if (*want == c.events) return;
    epoll_event e{};
    e.events = *want;
    e.data.fd = fd;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, fd, &e);
    c.events = *want;
  }

  // Closes the connections whose deadline has passed and finds the next one.
  void sweep(Clock::time_point now) {
    std::vector<int> expired;
    nextDeadline = Clock::time_point::max();
    for (auto& [fd, c] : conns) {
      const auto deadline = c.connection.deadline(gate.limits_);
      if (now >= deadline) {
        expired.push_back(fd);
      } else {
        nextDeadline = std::min(nextDeadline, deadline);
      }
    }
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

  listenFd_ = std::move(listener);
  wakeFd_ = std::move(wake);
  auto loop = std::make_shared<Loop>(*this);
  thread_ = std::jthread([loop](const std::stop_token& stop) mutable {
    lowerCurrentThreadPriority();  // ten nice steps below the window thread
    loop->run(stop);
    loop.reset();  // the connections close on this thread, before the gate's descriptors
  });
}

HttpGate::~HttpGate() {
  thread_.request_stop();
  const std::uint64_t one = 1;
  if (wakeFd_.valid()) static_cast<void>(::write(wakeFd_.get(), &one, sizeof one));
  if (thread_.joinable()) thread_.join();
}

}  // namespace pelorin
