#pragma once
// The presence broadcast: once a second a ten-byte datagram, "SZBRIP" and the own address, to the
// /24 broadcast address of the own address (whatever the adapter's mask), so other station
// screens on the display network find this computer. Window thread, inside the main timer's tick.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/ip_address.h"
#include "netsvc/adapters.h"

namespace pelorin {

class UdpClient;

inline constexpr std::uint16_t PRESENT_UDP_PORT = 65535;
inline constexpr std::size_t PresenceSize = 10;

struct PresenceDatagram {
  std::array<std::uint8_t, PresenceSize> bytes{};
  std::string host;  // octets 0..2 of the own address and ".255"
};

// The datagram and its destination; nothing when there is no own address (empty text): a send to
// 0.0.0.255 would leave through the default gateway.
[[nodiscard]] std::optional<PresenceDatagram> MakePresenceDatagram(const tIP& MyIP);

class PresenceBroadcast {
 public:
  // `udpc` must outlive this object; `log` hears once that there is no own address.
  PresenceBroadcast(UdpClient& udpc, tIP MyIP, std::uint16_t port = PRESENT_UDP_PORT, LogSink log = {});

  // Builds and sends one presence datagram (no retry, no answer). Returns whether it went out.
  bool Send_PresentServer();

 private:
  UdpClient& udpc_;
  std::optional<PresenceDatagram> datagram_;
  std::uint16_t port_;
  LogSink log_;
  bool loggedNoAddress_ = false;
};

}  // namespace pelorin
