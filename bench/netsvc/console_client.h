#pragma once
// What the console load programs share: timed single requests and percentiles.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "netsvc/console_fakes.h"

namespace pelorin::bench {

using SteadyClock = std::chrono::steady_clock;

// One request on a fresh connection from `localAddress`; the time until the server closed it
// and the bytes it sent, or nothing when no connection could be made.
struct Timed {
  double ms = 0;
  std::size_t bytes = 0;
};
inline std::optional<Timed> timedRequest(std::uint16_t port, const char* localAddress,
                                         const std::vector<std::uint8_t>& message,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto t0 = SteadyClock::now();
  test::ConsoleClient c(port, localAddress);
  if (!c.connected()) return std::nullopt;
  c.send(message);
  bool closed = false;
  const auto got = c.readAll(timeout, &closed);
  if (!closed) return std::nullopt;
  return Timed{std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count(), got.size()};
}

inline void printPercentiles(const char* what, std::vector<double> v) {
  if (v.empty()) {
    std::printf("%s: no samples\n", what);
    return;
  }
  std::sort(v.begin(), v.end());
  const auto at = [&](double p) {
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
  };
  std::printf("%s: n %zu  median %.2f  p90 %.2f  p99 %.2f  max %.2f ms\n", what, v.size(), at(0.5), at(0.9),
              at(0.99), v.back());
}

}  // namespace pelorin::bench
