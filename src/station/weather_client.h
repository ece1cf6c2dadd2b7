#pragma once
// The HTTPS request of the weather readings. Blocking, bounded in time and size: run it off the
// window thread. The server certificate and host name are verified against the system's
// certificate store (or `caFile` when set, as the tests do).

#include <chrono>
#include <cstddef>
#include <string>

namespace pelorin {

struct WeatherRequest {
  std::string host;     // "name" or "name:port"; port 443 when none is given
  std::string station;  // number of the weather station
  std::string caFile;   // certificate authorities to trust; empty: the system's store
  std::chrono::milliseconds connectTimeout{3000};
  std::chrono::milliseconds readTimeout{5000};
  std::chrono::milliseconds totalTimeout{10000};  // the whole reply must have arrived by then
  std::size_t maxReplyBytes = 64 * 1024;
};

struct WeatherReply {
  bool ok = false;
  std::string body;          // the reply text when ok
  std::string errorClass;    // the kind of failure, e.g. "ConnectionError"
  std::string errorMessage;  // what went wrong, in words
  // "class: message", as shown to the operator.
  [[nodiscard]] std::string errorText() const { return errorClass + ": " + errorMessage; }
};

inline constexpr const char* kWeatherPath = "/api/data/synop/id/";

[[nodiscard]] WeatherReply fetchWeather(const WeatherRequest& request);

}  // namespace pelorin
