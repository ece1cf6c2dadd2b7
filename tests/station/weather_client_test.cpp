#include "station/weather_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/unique_fd.h"
#include "station/weather.h"

namespace pelorin {

inline bool operator==(const rPogoda& a, const rPogoda& b) {
  return a.Temperatura == b.Temperatura && a.Cisnienie == b.Cisnienie && a.Wilgotnosc == b.Wilgotnosc;
}

namespace {

std::string tlsFile(const char* name) {
  return std::string(std::getenv("PELORIN_TEST_DATA")) + "/tls/" + name;
}

constexpr const char* kReply =
    R"([{"id_stacji":"12375","temperatura":"-3.5","wilgotnosc_wzgledna":"77.4","cisnienie":"1013.2"}])";

// A local HTTPS server with a certificate of the test authority, on an ephemeral loopback port.
class LocalWeatherService {
 public:
  LocalWeatherService() : server_(tlsFile("server.pem").c_str(), tlsFile("server.key").c_str()) {
    server_.Get(R"(/api/data/synop/id/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      {
        const std::lock_guard lock(mutex_);  // handlers run on the server's pool threads
        lastPath_ = req.path;
      }
      const std::string station = req.matches[1];
      if (station == "12375") {
        res.set_content(kReply, "application/json");
      } else if (station == "500") {
        res.status = 500;
      } else if (station == "garbage") {
        res.set_content("\x01\x02<html>nothing here", "text/html");
      } else if (station == "silent") {  // nothing until the test lets it answer
        holdAnswer();
        res.set_content(kReply, "application/json");
      } else if (station == "huge") {
        res.set_content(std::string(200 * 1024, 'x'), "text/plain");
      } else if (station == "trickle") {
        res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return sink.write("x", 1);
        });
      } else {
        res.status = 404;
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LocalWeatherService() {
    releaseAnswers();
    server_.stop();
    thread_.join();
  }
  // Lets the held answers go.
  void releaseAnswers() {
    {
      const std::lock_guard lock(mutex_);
      ++releases_;
    }
    released_.notify_all();
  }
  // Whether a held answer went unreleased so long that the server gave up holding it: a client
  // that was still waiting for it then did not end the request itself.
  [[nodiscard]] bool gaveUpHolding() const {
    const std::lock_guard lock(mutex_);
    return gaveUp_;
  }
  [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // Holds an answer until the test releases it, or gives up after a deadline far beyond any
  // request's.
  void holdAnswer() {
    std::unique_lock lock(mutex_);
    const int releases = releases_;
    if (!released_.wait_for(lock, std::chrono::seconds(60), [&] { return releases_ != releases; }))
      gaveUp_ = true;
  }
  [[nodiscard]] std::string lastPath() const {
    const std::lock_guard lock(mutex_);
    return lastPath_;
  }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  int releases_ = 0;
  bool gaveUp_ = false;
  std::string lastPath_;
};

// A request whose waits leave a TLS exchange on two busy cores under the sanitizers room enough:
// a case about one of them makes that one short, and the server holds its answer past it.
WeatherRequest requestFor(const LocalWeatherService& svc, const char* station) {
  WeatherRequest r;
  r.host = svc.host();
  r.station = station;
  r.caFile = tlsFile("ca.pem");
  r.connectTimeout = std::chrono::seconds(20);
  r.readTimeout = std::chrono::seconds(20);
  r.totalTimeout = std::chrono::seconds(30);
  return r;
}

TEST(WeatherClient, FetchesTheReplyOfTheStation) {
  LocalWeatherService svc;
  const WeatherReply reply = fetchWeather(requestFor(svc, "12375"));
  ASSERT_TRUE(reply.ok) << reply.errorText();
  EXPECT_EQ(reply.body, kReply);
  EXPECT_EQ(svc.lastPath(), "/api/data/synop/id/12375");
  EXPECT_EQ(findWeatherTexts(reply.body).reading(), (rPogoda{-35, 1013, 77}));
}

TEST(WeatherClient, FailuresComeBackAsErrorsWithAClassAndAMessage) {
  LocalWeatherService svc;
  const struct {
    const char* station;
    const char* errorClass;
    std::chrono::milliseconds readTimeout{0};   // 0: requestFor's
    std::chrono::milliseconds totalTimeout{0};  // 0: requestFor's
  } cases[] = {
      {"500", "HttpStatusError"},
      {"nowhere", "HttpStatusError"},
      {"silent", "ReadError", std::chrono::milliseconds(300)},
      {"huge", "ReplyTooLargeError"},
      // A byte every 50 ms: no read waits long, the whole request does.
      {"trickle", "TimeoutError", {}, std::chrono::milliseconds(600)},
  };
  for (const auto& c : cases) {
    WeatherRequest r = requestFor(svc, c.station);
    if (c.readTimeout.count() != 0) r.readTimeout = c.readTimeout;
    if (c.totalTimeout.count() != 0) r.totalTimeout = c.totalTimeout;
    const WeatherReply reply = fetchWeather(r);
    EXPECT_FALSE(reply.ok) << c.station;
    EXPECT_EQ(reply.errorClass, c.errorClass) << c.station << ": " << reply.errorText();
    EXPECT_FALSE(reply.errorMessage.empty()) << c.station;
    // A held answer was still held when the request ended: the client ended it, not the server.
    EXPECT_FALSE(svc.gaveUpHolding()) << c.station;
    svc.releaseAnswers();
  }
}

TEST(WeatherClient, TheWholeRequestEndsAtItsDeadlineWhateverTheReadTimeout) {
  LocalWeatherService svc;
  WeatherRequest r = requestFor(svc, "silent");
  r.readTimeout = std::chrono::seconds(120);  // each wait alone would let the silence pass
  r.totalTimeout = std::chrono::milliseconds(400);
  const WeatherReply reply = fetchWeather(r);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.errorClass, "TimeoutError") << reply.errorText();
  // The answer was still held when the request ended: its own deadline ended it.
  EXPECT_FALSE(svc.gaveUpHolding());
}

TEST(WeatherClient, GarbageIsAReplyWhoseReadingsAreZero) {
  LocalWeatherService svc;
  const WeatherReply reply = fetchWeather(requestFor(svc, "garbage"));
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(findWeatherTexts(reply.body).reading(), rPogoda{});
}

TEST(WeatherClient, AServerTheAuthoritiesDoNotVouchForIsRefused) {
  LocalWeatherService svc;
  WeatherRequest r = requestFor(svc, "12375");
  r.caFile = tlsFile("server.pem");  // trusts only a leaf, not the authority that signed it
  const WeatherReply reply = fetchWeather(r);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.errorClass, "SSLServerVerificationError") << reply.errorText();
}

TEST(WeatherClient, TheStationCannotChangeThePath) {
  LocalWeatherService svc;
  const WeatherReply reply = fetchWeather(requestFor(svc, "1/../../admin?x=1"));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(svc.lastPath(), "/api/data/synop/id/1/../../admin?x=1");  // decoded by the server: one segment
}

TEST(WeatherClient, UnreachableOrMalformedHost) {
  // A port held bound but not listening: a connection to it is refused, and no other process can
  // take the port meanwhile.
  const UniqueFd held(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(held.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(held.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  WeatherRequest r;
  r.host = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  r.station = "12375";
  r.caFile = tlsFile("ca.pem");
  EXPECT_EQ(fetchWeather(r).errorClass, "ConnectionError");
  for (const char* host : {"", ":443", "127.0.0.1:99999", "127.0.0.1:x"}) {
    r.host = host;
    EXPECT_EQ(fetchWeather(r).errorClass, "ConfigurationError") << host;
  }
}

}  // namespace
}  // namespace pelorin
