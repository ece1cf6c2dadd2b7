#pragma once
// "Nothing more came" needs something that surely came after: a marker datagram ("MARK" and a
// number), which a simulated controller records like any other and answers with nothing. Sent
// through the link's own socket it follows everything the link sent before it to that controller,
// so once it is recorded, so is all of that. Sent from a socket of the test's own it follows what
// reached the controller's socket before it was sent: once it is recorded, the controller's thread
// has taken all of that. Every wait has a deadline far beyond a loaded machine's.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/controller_link.h"
#include "platform/unique_fd.h"
#include "sim_controller.h"
#include "support/poll_until.h"

namespace pelorin::test {

inline constexpr std::string_view kMarkerWord = "MARK";

[[nodiscard]] inline bool isMarker(std::span<const std::uint8_t> bytes) {
  return sim::leadingWord(bytes) == kMarkerWord;
}

// A marker of its own for each call in the process.
[[nodiscard]] inline std::vector<std::uint8_t> nextMarker() {
  static std::atomic<int> made = 0;
  const std::string text = std::string(kMarkerWord) + " " + std::to_string(++made);
  return {text.begin(), text.end()};
}

// Whether `sim` recorded `marker`, within the deadline: its list is looked at again only when it
// has grown.
[[nodiscard]] inline bool markerRecorded(const sim::SimController& sim,
                                         const std::vector<std::uint8_t>& marker) {
  const auto until = std::chrono::steady_clock::now() + kGenerousDeadline;
  for (std::size_t seen = 0;;) {
    const auto got = sim.received();
    for (std::size_t i = got.size(); i > seen; --i)
      if (got[i - 1].bytes == marker) return true;
    seen = got.size();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !sim.waitForCount(seen + 1, left)) return false;
  }
}

// Sends a marker to `sim` through `link`'s socket after everything the link sent so far, and
// waits until the controller recorded it. The link sends to the controllers' port, `sim`'s.
[[nodiscard]] inline bool markerThroughLink(ControllerLink& link, const sim::SimController& sim) {
  const auto marker = nextMarker();
  if (!link.SendDatagram(sim.address(), marker)) return false;
  return markerRecorded(sim, marker);
}

// Sends a marker to `sim` from a socket of the test's own and waits until the controller recorded
// it: what reached its socket before is recorded then as well.
[[nodiscard]] inline bool markerFromTest(const sim::SimController& sim) {
  const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(sim.port());
  if (!socket.valid() || ::inet_pton(AF_INET, sim.address().c_str(), &to.sin_addr) != 1) return false;
  const auto marker = nextMarker();
  if (::sendto(socket.get(), marker.data(), marker.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) != static_cast<ssize_t>(marker.size()))
    return false;
  return markerRecorded(sim, marker);
}

// What `sim` received but the markers.
[[nodiscard]] inline std::vector<sim::ReceivedDatagram> receivedButMarkers(const sim::SimController& sim) {
  std::vector<sim::ReceivedDatagram> out;
  for (auto& d : sim.received())
    if (!isMarker(d.bytes)) out.push_back(std::move(d));
  return out;
}

}  // namespace pelorin::test
