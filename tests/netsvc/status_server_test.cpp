// The status page over HTTP on loopback: exact responses, any path and method it answers, and
// hostile clients that must neither starve it nor hold resources past their deadlines.

#include "netsvc/status_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/connection_holder.h"
#include "support/poll_until.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A blocking loopback client with a bounded wait for every read.
class Client {
 public:
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }
  void shutdownSending() const { ::shutdown(fd_, SHUT_WR); }
  bool send(std::string_view bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until `done` says the bytes are complete, the server closes, or `timeout` passes.
  std::string read(const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds timeout = 3s) {
    const auto until = SteadyClock::now() + timeout;
    while (!done(in_)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      std::array<char, 8192> buffer{};
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      in_.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return std::exchange(in_, {});
  }
  // One response: the head, and as many body bytes as its Content-Length says (none for HEAD).
  std::string response(bool head = false) {
    std::string got;
    const auto complete = [&](const std::string& s) {
      const auto end = s.find("\r\n\r\n");
      if (end == std::string::npos) return false;
      if (head) return true;
      const auto cl = s.find("Content-Length: ");
      const std::size_t length = cl == std::string::npos || cl > end ? 0 : std::stoul(s.substr(cl + 16));
      return s.size() >= end + 4 + length;
    };
    return read(complete);
  }
  // Whether the server closed the connection within `timeout`.
  bool closedWithin(std::chrono::milliseconds timeout) {
    read([](const std::string&) { return false; }, timeout);
    return closed_;
  }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string in_;
};

const std::string kPage = "<html>\r\nthe page\r\n</html>\r\n";

class StatusServerTest : public ::testing::Test {
 protected:
  void start(GateLimits limits = {}, const std::string& page = kPage) {
    auto snapshot = std::make_shared<StatusSnapshot>();
    snapshot->page = page;
    server_ = std::make_unique<StatusServer>([snapshot] { return snapshot; }, 0, "127.0.0.1", limits);
  }
  [[nodiscard]] std::uint16_t port() const { return server_->port(); }
  std::unique_ptr<StatusServer> server_;
};

const std::string kHeaders =
    "Content-Language: polski\r\nContent-Length: 27\r\nContent-Type: text/html; charset=Windows-1250\r\n";

TEST_F(StatusServerTest, GetHeadAndPostOfAnyPathGetThePage) {
  start();
  struct Case {
    std::string request;
    std::string response;
  };
  const std::string keepAlive = "Keep-Alive: timeout=5, max=1000\r\n\r\n";
  const std::vector<Case> cases = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK\r\n" + kHeaders + keepAlive + kPage},
      {"GET /any/path?with=query&x HTTP/1.1\r\nAccept-Encoding: gzip, br\r\nRange: bytes=0-3\r\n\r\n",
       "HTTP/1.1 200 OK\r\n" + kHeaders + keepAlive + kPage},
      {"HEAD /status HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\n" + kHeaders + keepAlive},
      {"POST /form HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
       "HTTP/1.1 200 OK\r\n" + kHeaders + keepAlive + kPage},
  };
  Client c(port());
  ASSERT_TRUE(c.connected());
  for (const Case& k : cases) {
    ASSERT_TRUE(c.send(k.request));
    EXPECT_EQ(c.response(k.request.starts_with("HEAD")), k.response) << k.request;
  }
  // Pipelined requests are answered in order on the same connection; "close" ends it.
  ASSERT_TRUE(c.send("GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\nConnection: close\r\n\r\n"));
  const std::string both = c.read([](const std::string&) { return false; });
  EXPECT_EQ(both, "HTTP/1.1 200 OK\r\n" + kHeaders + keepAlive + kPage +
                      "HTTP/1.1 200 OK\r\nConnection: close\r\n" + kHeaders + "\r\n" + kPage);

  // A client that shuts its sending side after the request still gets the answer, then the close.
  Client halfOpen(port());
  ASSERT_TRUE(halfOpen.send("GET / HTTP/1.1\r\n\r\n"));
  halfOpen.shutdownSending();
  EXPECT_EQ(halfOpen.response(), "HTTP/1.1 200 OK\r\n" + kHeaders + keepAlive + kPage);
  EXPECT_TRUE(halfOpen.closedWithin(3s));
}

TEST_F(StatusServerTest, EveryPipelinedRequestIsAnsweredUpToTheKeepAliveCap) {
  // A page of a busy hour: a few kilobytes, so the answers to a batch of requests outgrow the
  // output the gate queues at once.
  start({}, std::string(3000, 'x'));
  std::size_t answerSize = 0;
  {
    Client one(port());
    ASSERT_TRUE(one.send("GET / HTTP/1.1\r\n\r\n"));
    answerSize = one.response().size();
    ASSERT_GT(answerSize, 3000U);
  }
  const struct {
    int sent;
    std::size_t answered;
    bool closed;  // by the keep-alive cap of 1000 requests
  } cases[] = {{100, 100, false}, {1000, 1000, true}};
  for (const auto& k : cases) {
    Client c(port());
    std::string requests;
    for (int i = 0; i < k.sent; ++i) requests += "GET /" + std::to_string(i) + " HTTP/1.1\r\n\r\n";
    ASSERT_TRUE(c.send(requests));
    // Well within the 10 s request deadline at which a stalled connection would be closed.
    const std::string got =
        c.read([&](const std::string& s) { return !k.closed && s.size() >= k.answered * answerSize; }, 5s);
    std::size_t answers = 0;
    for (auto at = got.find("HTTP/1.1 200 "); at != std::string::npos; at = got.find("HTTP/1.1 200 ", at + 1))
      ++answers;
    EXPECT_EQ(answers, k.answered) << k.sent << " sent";
    if (k.closed) {
      EXPECT_NE(got.rfind("Connection: close"), std::string::npos) << k.sent << " sent";
      EXPECT_TRUE(c.closedWithin(1s)) << k.sent << " sent";
    } else {
      EXPECT_FALSE(c.closedWithin(200ms)) << k.sent << " sent";
    }
  }
}

// The status codes of the responses in `got`, in order (none to a HEAD request here).
std::vector<int> statusesOf(std::string_view got) {
  std::vector<int> statuses;
  while (got.starts_with("HTTP/1.1 ")) {
    const auto end = got.find("\r\n\r\n");
    if (end == std::string_view::npos) break;
    statuses.push_back(std::stoi(std::string(got.substr(9, 3))));
    const auto cl = got.find("Content-Length: ");
    const std::size_t length = cl > end ? 0 : std::stoul(std::string(got.substr(cl + 16, 8)));
    got.remove_prefix(std::min(got.size(), end + 4 + length));
  }
  if (!got.empty()) statuses.push_back(-1);  // something that is not a response
  return statuses;
}

std::string withHeadOf(std::size_t size) {
  const std::string start = "GET / HTTP/1.1\r\nX-Pad: ";
  return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
}

TEST_F(StatusServerTest, RequestsAreFramedAsAStrictProxyWouldOrRefused) {
  start();
  // A request that a lenient parser would see in the body of the one before it.
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\n\r\n";
  const std::string length = std::to_string(smuggled.size());
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> statuses;
    bool closed;  // else the connection still serves a request afterwards
  };
  const std::vector<Case> cases = {
      {"pipelined, in order",
       "GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /c HTTP/1.1\r\n\r\n",
       {200, 200, 200},
       false},
      {"other methods",
       "DELETE / HTTP/1.1\r\n\r\nBREW /pot HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n",
       {405, 405, 200},
       false},
      {"HTTP/1.0 closes", "GET / HTTP/1.0\r\n\r\n", {200}, true},
      {"HTTP/1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", {200}, false},
      {"HTTP/1.1 close", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n" + smuggled, {200}, true},
      {"unknown version", "GET / HTTP/9.9\r\n\r\n", {400}, true},
      {"not HTTP", std::string("\x01\x02garbage\xff\r\n\r\n"), {400}, true},
      {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", {400}, true},
      {"lengths conflict",
       "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       {400},
       true},
      {"blank before the colon",
       "POST / HTTP/1.1\r\nContent-Length : " + length + "\r\n\r\n" + smuggled,
       {400},
       true},
      {"folded length",
       "POST / HTTP/1.1\r\nContent-Length:\r\n " + length + "\r\n\r\n" + smuggled,
       {400},
       true},
      {"folded header", "GET / HTTP/1.1\r\nX-A: one\r\n\ttwo\r\n\r\n", {400}, true},
      {"bare LF in the head",
       "POST / HTTP/1.1\r\nX-A: a\nContent-Length: " + length + "\r\n\r\n" + smuggled,
       {400},
       true},
      {"bare LF line ends", "GET / HTTP/1.1\nHost: station\n\n", {400}, true},
      {"bare CR", "GET / HTTP/1.1\r\nX-A: a\rb\r\n\r\n", {400}, true},
      {"chunked",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       {411},
       true},
      {"chunked after a length",
       "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc",
       {411},
       true},
      {"head of 8 KiB", withHeadOf(8 * 1024), {200}, false},
      {"head over 8 KiB", withHeadOf(8 * 1024 + 1), {431}, true},
      {"head without end", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'b'), {431}, true},
      {"body of 16 KiB",
       "POST / HTTP/1.1\r\nContent-Length: 16384\r\n\r\n" + std::string(16384, 'b'),
       {200},
       false},
      {"body over 16 KiB", "POST / HTTP/1.1\r\nContent-Length: 16385\r\n\r\n", {413}, true},
  };
  for (const Case& k : cases) {
    Client c(port());
    ASSERT_TRUE(c.send(k.bytes)) << k.what;
    if (!k.closed) {
      ASSERT_TRUE(c.send("GET /last HTTP/1.1\r\nConnection: close\r\n\r\n")) << k.what;
    }
    // Read to the close: well before the 10 s request deadline, so nothing waits for more bytes.
    const auto t0 = SteadyClock::now();
    const std::string got = c.read([](const std::string&) { return false; }, 3s);
    EXPECT_LT(SteadyClock::now() - t0, 2s) << k.what;
    std::vector<int> expected = k.statuses;
    if (!k.closed) expected.push_back(200);
    EXPECT_EQ(statusesOf(got), expected) << k.what;
    EXPECT_TRUE(c.closedWithin(0ms)) << k.what;
  }
}

TEST_F(StatusServerTest, ExpectContinueIsAnsweredBeforeTheBody) {
  start();
  Client c(port());
  ASSERT_TRUE(c.send("POST / HTTP/1.1\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n"));
  EXPECT_EQ(c.read([](const std::string& s) { return s.size() >= 25; }), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(c.send("abc"));
  EXPECT_EQ(c.response().substr(0, 13), "HTTP/1.1 200 ");
}

TEST_F(StatusServerTest, SlowAndSilentClientsAreClosedAtTheirDeadlines) {
  GateLimits limits;
  limits.requestDeadline = 600ms;
  limits.idleTimeout = 300ms;
  start(limits);
  Client silent(port());
  Client trickle(port());
  Client idle(port());
  ASSERT_TRUE(idle.send("GET / HTTP/1.1\r\n\r\n"));
  ASSERT_FALSE(idle.response().empty());
  const auto t0 = SteadyClock::now();
  // A byte every 100 ms: each read is quick, the request never completes.
  bool trickleClosed = false;
  for (char ch : std::string("GET / HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaa")) {
    if (!trickle.send(std::string(1, ch)) || trickle.closedWithin(100ms)) {
      trickleClosed = true;
      break;
    }
  }
  EXPECT_TRUE(trickleClosed);
  EXPECT_LT(SteadyClock::now() - t0, 3s);  // well before the 4 s the whole trickle takes
  EXPECT_TRUE(silent.closedWithin(3s));
  EXPECT_TRUE(idle.closedWithin(3s));
  EXPECT_EQ(server_->stats().timedOut, 3U);
  EXPECT_EQ(server_->stats().open, 0U);
}

TEST_F(StatusServerTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
  GateLimits limits;
  limits.maxConnections = 4;
  start(limits);
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<Client>(port()));
    ASSERT_TRUE(held.back()->send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_FALSE(held.back()->response().empty());
  }
  Client extra(port());
  EXPECT_TRUE(extra.closedWithin(3s));
  held.pop_back();  // room again
  test::pollUntil([&] { return server_->stats().open == 3U; });
  Client next(port());
  ASSERT_TRUE(next.send("GET / HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(next.response().substr(0, 13), "HTTP/1.1 200 ");
}

TEST_F(StatusServerTest, AFreshClientIsServedWhileSlowOnesHangOn) {
  start();
  std::vector<std::unique_ptr<Client>> hostile;
  for (int i = 0; i < 64; ++i) {
    hostile.push_back(std::make_unique<Client>(port()));
    if (i % 2 == 0) {
      ASSERT_TRUE(hostile.back()->send("GET / HTTP/1.1\r\nX-Slow: "));  // half a head
    }
  }
  // One that sends many requests and reads no answer.
  Client flood(port());
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "GET / HTTP/1.1\r\n\r\n";
  flood.send(many);

  // Served at once, not after the slow ones' deadlines (10 s); bench/netsvc measures how fast.
  for (int i = 0; i < 5; ++i) {
    Client fresh(port());
    ASSERT_TRUE(fresh.send("GET /fresh HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(fresh.response(),
              "HTTP/1.1 200 OK\r\n" + kHeaders + "Keep-Alive: timeout=5, max=1000\r\n\r\n" + kPage);
  }
  EXPECT_EQ(server_->stats().refused, 0U);
}

TEST_F(StatusServerTest, OutOfDescriptorsTheGateRestsInsteadOfSpinningAndResumesLater) {
  start();
  test::ConnectionHolder peers(port(), 200, "");
  // Not a descriptor to spare: every connection fails to be accepted. (Were one accepted and
  // served, the sanitizers' checks of the handler call would find no descriptor either.)
  test::LoweredOpenFileLimit limit(static_cast<rlim_t>(test::openDescriptors() + 10));
  ASSERT_TRUE(limit.ok());
  limit.takeTheRest();
  ASSERT_EQ(peers.connect(), 200);
  test::pollUntil([&] { return server_->stats().acceptPauses > 0; });
  ASSERT_GT(server_->stats().acceptPauses, 0U);

  // A second of it: a loop retrying at once would take the whole second of a core.
  const std::uint64_t pauses = server_->stats().acceptPauses;
  const double cpu = test::processCpuSeconds();
  std::this_thread::sleep_for(1s);
  EXPECT_LT(test::processCpuSeconds() - cpu, 0.25);
  EXPECT_LE(server_->stats().acceptPauses - pauses, 15U);  // one rest in 100 ms, with a margin

  // Descriptors come back (the peers stay): the waiting connections are taken, and a new client
  // is served.
  limit.restore();
  test::pollUntil([&] { return server_->stats().open == 200U; });
  EXPECT_EQ(server_->stats().open, 200U);
  Client fresh(port());
  ASSERT_TRUE(fresh.send("GET / HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(fresh.response().substr(0, 13), "HTTP/1.1 200 ");
}

TEST_F(StatusServerTest, TheThreadWakesOnlyForSomethingToDo) {
  GateLimits limits;
  limits.idleTimeout = 1500ms;
  start(limits);
  // No connection: not a single wake-up in a second.
  const std::uint64_t atRest = server_->stats().wakeUps;
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server_->stats().wakeUps, atRest);

  // One silent connection: the thread wakes to accept it and at its deadline, not in between.
  Client silent(port());
  test::pollUntil([&] { return server_->stats().open == 1U; });
  const std::uint64_t accepted = server_->stats().wakeUps;
  EXPECT_TRUE(silent.closedWithin(3s));
  EXPECT_EQ(server_->stats().timedOut, 1U);
  EXPECT_LE(server_->stats().wakeUps - accepted, 2U);
}

TEST(StatusServer, APortInUseIsReported) {
  const auto page = [] { return std::make_shared<const StatusSnapshot>(); };
  const StatusServer first(page, 0, "127.0.0.1");
  EXPECT_THROW({ const StatusServer second(page, first.port(), "127.0.0.1"); }, std::runtime_error);
}

}  // namespace
}  // namespace pelorin
