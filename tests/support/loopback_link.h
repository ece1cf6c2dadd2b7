#pragma once
// A display link talking to simulated controllers on loopback addresses of their own, all on one
// free port (sim::SimController::startOnOnePort), with the link's reply port on 127.0.0.1.
//
//   sims_ = test::startControllers(*leds_, Addresses, test::HallDisplays::FirstTwo);
//   ASSERT_EQ(sims_.size(), 3u);
//   link_ = std::make_unique<DisplayLink>(*leds_, handover_, clock_, pump(), test::loopbackLink(sims_));
//   ASSERT_TRUE(test::startLinkWithReplies(*link_, sims_));
//
// The handover, the pump, the observer and the host stay each test's own.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "link/display_link.h"
#include "sim_controller.h"

namespace pelorin::test {

using SimControllers = std::vector<std::unique_ptr<sim::SimController>>;

enum class HallDisplays { None, FirstTwo };

// Address i becomes bay display i + 1's; with FirstTwo the first two addresses are also hall
// displays 1 and 2.
inline void aimDisplays(LedBuffers& leds, std::span<const char* const> addresses, HallDisplays halls) {
  for (std::size_t i = 0; i < addresses.size(); ++i) leds.LEDS[i + 1].IPString.assign(addresses[i]);
  if (halls == HallDisplays::FirstTwo)
    for (std::size_t i = 0; i < 2 && i < addresses.size(); ++i)
      leds.LEDBig[i + 1].IPString.assign(addresses[i]);
}

// Controllers on `addresses` sharing one free port (`configure` adjusts each one's settings), with
// their addresses written into `leds` as aimDisplays does. Empty when they cannot all be started.
[[nodiscard]] inline SimControllers startControllers(
    LedBuffers& leds, std::span<const char* const> addresses, HallDisplays halls,
    const std::function<void(sim::SimControllerConfig&)>& configure = {}) {
  auto sims = sim::SimController::startOnOnePort(addresses, configure);
  aimDisplays(leds, addresses, halls);
  return sims;
}

// A link that sends to the controllers' port (that of the first; they share it) and listens for
// their replies on a free port of 127.0.0.1. `sims` must not be empty.
[[nodiscard]] inline LinkConfig loopbackLink(const SimControllers& sims) {
  LinkConfig config;
  config.controllerPort = sims.front()->port();
  config.listenPort = "0";
  config.listenAddress = "127.0.0.1";
  return config;
}

// Starts the link's receiver and has every controller reply to its port; false when the link
// could not listen.
[[nodiscard]] inline bool startLinkWithReplies(DisplayLink& link, const SimControllers& sims) {
  if (!link.UDP_Start()) return false;
  for (const auto& s : sims) s->setReplyPort(link.ListeningPort());
  return true;
}

}  // namespace pelorin::test
