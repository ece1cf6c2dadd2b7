/*
 * Makes one bounded HTTPS GET for a station's readings and reports either the body or a classified
 * failure. fetchWeather checks the host with splitHost and escapes the station into the path. It
 * then runs the request while a watchdog thread waits on a condition variable until the total
 * deadline. The content receiver caps the size and rechecks the deadline, and the flags set by the
 * receiver and the watchdog are read only after stopWatchdog has joined the thread.
 */
#include "station/weather_client.h"

#include <httplib.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace pelorin {
namespace {

WeatherReply failure(std::string errorClass, std::string message) {
  WeatherReply r;
  r.errorClass = std::move(errorClass);
  r.errorMessage = std::move(message);
  return r;
}

// The station number goes into the path: anything but unreserved characters is escaped, so a
// setting can never change what is asked for beyond the station.
std::string escapePathSegment(std::string_view text) {
  // Each escaped byte becomes two upper-case hex digits: a blank gives "%20" and a slash gives
  // "%2F".
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

struct HostPort {
  std::string host;
  int port = 443;
};

std::optional<HostPort> splitHost(std::string_view text) {
  HostPort hp;
  // The last colon splits off the port: "name:8443" gives port 8443, "name:" and ":443" are
  // refused, and a host with no colon keeps 443.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    hp.host = std::string(text);
  } else {
    hp.host = std::string(text.substr(0, colon));
    const auto digits = text.substr(colon + 1);
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), hp.port);
    if (ec != std::errc() || p != digits.data() + digits.size() || hp.port < 1 || hp.port > 65535) {
      return std::nullopt;
    }
  }
  if (hp.host.empty()) return std::nullopt;
  return hp;
}

}  // namespace

WeatherReply fetchWeather(const WeatherRequest& request) {
  const auto hp = splitHost(request.host);
  if (!hp) return failure("ConfigurationError", "weather host \"" + request.host + "\" is not a host name");

  httplib::SSLClient client(hp->host, hp->port);
  client.enable_server_certificate_verification(true);
  if (!request.caFile.empty()) client.set_ca_cert_path(request.caFile.c_str());
  client.set_connection_timeout(request.connectTimeout);
  client.set_read_timeout(request.readTimeout);
  client.set_write_timeout(request.readTimeout);
  // Redirects are not followed, so the request never leaves the configured host.
  client.set_follow_location(false);

  const auto deadline = std::chrono::steady_clock::now() + request.totalTimeout;
  std::string body;
  bool tooLarge = false;
  std::atomic<bool> tooSlow = false;

  // The read timeout bounds each wait for bytes, not the request: a server that trickles its
  // headers or stays silent between them could hold the request for ever. At the deadline the
  // watchdog shuts the connection, which ends the request wherever it waits.
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(doneMutex);
    // wait_until returns false only when the deadline passed with done still unset; stopWatchdog
    // sets done under the same mutex, so the wake-up cannot be missed.
    if (!doneChanged.wait_until(lock, deadline, [&] { return done; })) {
      tooSlow = true;
      client.stop();
    }
  });
  const auto stopWatchdog = [&] {
    {
      std::lock_guard lock(doneMutex);
      done = true;
    }
    doneChanged.notify_one();
    // A joinable std::thread that is destroyed calls std::terminate, and this thread also holds
    // the client by reference, so it is joined before anything returns.
    watchdog.join();
  };
  const auto result = client.Get(kWeatherPath + escapePathSegment(request.station), httplib::Headers{},
                                 [&](const char* data, std::size_t length) {
                                   // Checked before appending, so the body never grows past
                                   // maxReplyBytes; returning false ends the transfer.
                                   if (body.size() + length > request.maxReplyBytes) {
                                     tooLarge = true;
                                     return false;
                                   }
                                   if (std::chrono::steady_clock::now() > deadline) {
                                     tooSlow = true;
                                     return false;
                                   }
                                   body.append(data, length);
                                   return true;
                                 });
  stopWatchdog();

  // The flags are checked before the result because a receiver that returns false, or a stopped
  // client, also makes Get fail, and the specific cause should be reported.
  if (tooLarge)
    return failure("ReplyTooLargeError",
                   "the reply is longer than " + std::to_string(request.maxReplyBytes) + " bytes");
  if (tooSlow)
    return failure("TimeoutError",
                   "the reply took longer than " + std::to_string(request.totalTimeout.count()) + " ms");
  if (!result) {
    std::string message = httplib::to_string(result.error());
    if (result.error() == httplib::Error::SSLServerVerification) message += " (certificate not trusted)";
    return failure(httplib::to_string(result.error()) + "Error", message);
  }
  // Any status but 200, redirects included, is a failure, and the body is dropped.
  if (result->status != 200) {
    return failure("HttpStatusError", "HTTP " + std::to_string(result->status));
  }
  WeatherReply ok;
  ok.ok = true;
  ok.body = std::move(body);
  return ok;
}

}  // namespace pelorin
