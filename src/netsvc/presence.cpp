/*
 * Builds the presence datagram once, when constructed, and sends the same bytes on every
 * Send_PresentServer call; with no own address nothing is built, and each send returns false after
 * logging that once.
 */
#include "netsvc/presence.h"

#include "link/display_link.h"

namespace pelorin {

std::optional<PresenceDatagram> MakePresenceDatagram(const tIP& MyIP) {
  // The address text decides here, not the octets.
  if (MyIP.IPs.empty()) return std::nullopt;
  PresenceDatagram d;
  constexpr std::string_view tag = "SZBRIP";
  std::copy(tag.begin(), tag.end(), d.bytes.begin());
  // The address bytes follow the six tag bytes.
  std::copy(MyIP.IP.begin(), MyIP.IP.end(), d.bytes.begin() + static_cast<std::ptrdiff_t>(tag.size()));
  d.host = std::to_string(MyIP.IP[0]) + "." + std::to_string(MyIP.IP[1]) + "." + std::to_string(MyIP.IP[2]) +
           ".255";
  return d;
}

PresenceBroadcast::PresenceBroadcast(UdpClient& udpc, tIP MyIP, std::uint16_t port, LogSink log)
    : udpc_(udpc), datagram_(MakePresenceDatagram(MyIP)), port_(port), log_(std::move(log)) {}

bool PresenceBroadcast::Send_PresentServer() {
  if (!datagram_) {
    if (!loggedNoAddress_ && log_)
      log_("No own address in the display network: the presence broadcast is not sent");
    // Set even without a log sink, so the message is never attempted later.
    loggedNoAddress_ = true;
    return false;
  }
  return udpc_.SendBuffer(datagram_->host, port_, datagram_->bytes);
}

}  // namespace pelorin
