#pragma once
// The display link's senders: the command datagrams to the controllers, the configuration push
// with its repeats, the exit's show status, the new-address command, and the hall displays'
// image strips. Each send goes through the link's UDP client to the address its slot holds; a
// slot number out of range sends nothing. Window thread only, like the link that owns them.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "link/controller_link.h"
#include "link/datagrams.h"
#include "link/strips.h"
#include "platform/clock.h"
#include "render/led_buffers.h"

namespace pelorin {

class UdpClient;

// Whether `n` names one of the slots 1..last (controllers, hall displays).
[[nodiscard]] constexpr bool inSlots(int n, int last) { return n >= 1 && n <= last; }

class LinkSenders {
 public:
  // Everything given is borrowed and must outlive the senders; `ledInfo` is the controller
  // information the reply handler keeps.
  LinkSenders(UdpClient& udpc, const LedBuffers& leds, const sLEDInfo& ledInfo, const Clock& clock,
              EventPump pump);

  // Passes of one millisecond each, with the window's events handled after each.
  void WaitPasses(int passes);

  // Command senders. Controller numbers index the LEDS slots.
  void SendPoziomyJasnosci(int nrLED);
  void Send_GetPoziomyJasnosci(int nrLED);
  void Send_GetJasnosc(int nrLED);
  void Send_GetInfo(int nrLED);
  void Send_DateTime(int nrLED);  // controllers 1..3 only
  void Send_SHOW_STATUS(int nrLED, std::int32_t status);
  void Send_CMD_RESET();  // to the client's current host
  // The levels, the date and time and the show status NOP, each to controllers 1 and 2 twice.
  void SendConfigsToLED();
  // The show status DT to controllers 1 and 2, each twice; from its start on, a configuration
  // push sends nothing more.
  void SendExitShowStatus();
  SetIpOutcome SendNewAddress(std::string_view newAddress, std::string_view mac, std::u16string_view host,
                              const std::function<std::string()>& presentAddress);
  bool SendSettings(int nrLED, const std::array<std::string_view, 6>& fields);

  // Image strips (0..3) of hall display 1..2 to its image address; out of range sends nothing.
  void SendImgLED(int LEDnr, int ScrNr);
  // The strip of the test image (the slot after the controllers) to hall display 1..2.
  void SendTestImgLED(int LEDnr, int ScrNr);
  // The eight strips of both hall displays in display-road order: 1A 2A 1B 2B 1C 2C 1D 2D.
  void SendHallImages();

 private:
  void sendTo(std::string_view host, std::span<const std::uint8_t> bytes);
  void sendTwice(int nrLED, const std::function<void(int)>& sendOnce);
  // sendTwice unless the exit has begun, before the first send or during the wait.
  [[nodiscard]] bool pushTwice(int nrLED, const std::function<void(int)>& sendOnce);
  void sendStrip(int LEDnr, int ScrNr, const HallScreen& pixels);

  UdpClient& udpc_;
  const LedBuffers& leds_;
  const sLEDInfo& ledInfo_;
  const Clock& clock_;
  EventPump pump_;
  bool exiting_ = false;  // the exit's show status has begun
  StripDatagram strip_{};
};

}  // namespace pelorin
