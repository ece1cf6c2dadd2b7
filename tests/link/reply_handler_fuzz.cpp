// libFuzzer target: any datagram from any sender, in any flag state, through the reply handler.
// The first byte picks the sender (a configured controller or not) and the flags; the rest is
// the datagram.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "link/display_link.h"

namespace {

struct Fixture {
  std::unique_ptr<pelorin::LedBuffers> leds = std::make_unique<pelorin::LedBuffers>();
  pelorin::InlineHandover handover;
  pelorin::ManualClock clock{pelorin::fromCivil(2016, 3, 5, 8, 30)};
  pelorin::DisplayLink link{*leds, handover, clock, pelorin::EventPump{}};
  Fixture() {
    leds->LEDS[1].IPString.assign("127.0.0.2");
    leds->LEDS[11].IPString.assign("127.0.0.3");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture f;
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  auto& flags = f.link.Flags();
  flags.CONNECT_PROCESS = (control & 1) != 0;
  flags.UPGRADE_PROCESS = (control & 2) != 0;
  static const char* const senders[] = {"127.0.0.2", "127.0.0.3", "127.0.0.9", "x"};
  f.link.HandleUdpData(std::span(data + 1, size - 1), senders[(control >> 2) & 3], "6100");
  const int active = f.link.LED_Active_PWM();
  if (active < 0 || active > pelorin::ReplyControllerMax) __builtin_trap();  // a reply names a slot it has
  return 0;
}
