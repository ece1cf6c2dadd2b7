/*
 * Fills the adapter table from an AdapterSource, dumps it as text lines and picks the own address
 * from it. getAdapters resets the whole rAdapters, then copies each named interface into the next
 * position and hands its address lists to GetIP. ShowOnMemo and RecognizeMyIP only read that
 * table, so getAdapters must run first. Both bound their loops with Count and IPCount clamped to
 * the array sizes. Text fields pass through ShortString or cp1250 conversion on the way in and
 * back to UTF-8 on the way out.
 */
#include "netsvc/adapters.h"

#include <algorithm>

#include "core/cp1250.h"

namespace pelorin {
namespace {

// Indexed by connection status code 0..12. ConnectionStatusText guards the index.
constexpr std::array<std::string_view, 13> kStatusTexts = {"Rozłączono",
                                                           "Łaczenie",
                                                           "Połączono",
                                                           "Rozłączanie",
                                                           "Sprzęt nie wykryty",
                                                           "Sprzęt wyłączony",
                                                           "Usterka sprzętu",
                                                           "Wyłączono",
                                                           "Uwierzytelnianie",
                                                           "Uwierzytelniono prawidłowo",
                                                           "Uwierzytelnianie nie powiodło się",
                                                           "Błędny adres",
                                                           "Wymagane poświadczenia"};

// A colon is the only IPv6 test. Dotted IPv4 text never contains one.
bool isIpv6(std::string_view item) { return item.find(':') != std::string_view::npos; }

template <std::size_t N>
void put(ShortString<N>& field, std::string_view utf8) {
  field.setUtf8(utf8);
}

// Fills the address configuration of `a` from the system's lists, as the adapter configuration
// step does: IPv6 items keep their positions empty, the first gateway is taken unless it is IPv6.
void GetIP(const AdapterInfo& info, rAdapter& a, const LogSink& log) {
  a.DHCP = info.dhcp;
  for (std::size_t k = 0; k < info.addresses.size(); ++k) {
    if (isIpv6(info.addresses[k])) continue;
    // Positions follow the system's list, so an IPv4 address whose index is 16 or more is dropped
    // even when the earlier IPv6 slots stayed empty.
    if (k >= AdapterIPMax) {
      if (log) log("Adapter " + info.name + ": address " + info.addresses[k] + " dropped (no room)");
      continue;
    }
    put(a.IP[k], info.addresses[k]);
    a.IPCount = static_cast<std::int32_t>(k + 1);
  }
  for (std::size_t k = 0; k < info.masks.size(); ++k) {
    // Masks keep the same positions as their addresses. A mask beyond the array is dropped without
    // a log line.
    if (isIpv6(info.masks[k]) || k >= AdapterIPMax) continue;
    put(a.Mask[k], info.masks[k]);
  }
  // Only the first gateway is looked at. If it is IPv6, Gateway stays empty even when an IPv4
  // gateway follows it.
  if (!info.gateways.empty() && !isIpv6(info.gateways.front()))
    a.Gateway = cp1250::fromUtf8(info.gateways.front());
}

// Forms "label - value " with a trailing blank, the dump's line shape.
std::string line(std::string_view label, std::string_view value) {
  std::string out(label);
  out += " - ";
  out += value;
  out += ' ';
  return out;
}

template <std::size_t N>
std::string text(const ShortString<N>& s) {
  return s.utf8();
}

}  // namespace

std::string_view ConnectionStatusText(std::int32_t code) {
  if (code < 0 || code >= static_cast<std::int32_t>(kStatusTexts.size())) return "????";
  return kStatusTexts[static_cast<std::size_t>(code)];
}

void getAdapters(const AdapterSource& source, rAdapters& Adapters, const LogSink& log) {
  // Every field is reset, so fields this pass does not fill, such as Caption or GUID, read empty.
  Adapters = rAdapters{};
  int pos = 0;
  for (const AdapterInfo& info : source.interfaces()) {
    // Unnamed interfaces are skipped before the position check, so they neither use a slot nor
    // cause a log line.
    if (info.name.empty()) continue;
    // Once the table is full, the loop still runs through the rest only to log each dropped name.
    if (pos >= AdapterMax) {
      if (log) log("Adapter " + info.name + " dropped: no room for more than " + std::to_string(AdapterMax));
      continue;
    }
    rAdapter& a = Adapters.Adapter[static_cast<std::size_t>(pos)];
    a.NetConnectionStatus = info.status;
    put(a.AdapterType, info.adapterType);
    put(a.DeviceID, info.deviceId);
    a.MAC = cp1250::fromUtf8(info.mac);
    put(a.Name, info.name);
    a.NetConnectionID = cp1250::fromUtf8(info.name);
    put(a.SystemName, info.systemName);
    a.sNetConnectionStatus = cp1250::fromUtf8(ConnectionStatusText(info.status));
    GetIP(info, a, log);
    // Count is kept equal to the filled positions after each adapter. If interfaces() throws, no
    // adapter is filled and Count stays 0.
    Adapters.Count = pos + 1;
    ++pos;
  }
}

std::vector<std::string> ShowOnMemo(const rAdapters& Adapters) {
  std::vector<std::string> out;
  // Clamped so that a Count set elsewhere cannot index past the array.
  const int count = std::min(Adapters.Count, AdapterMax);
  for (int i = 0; i < count; ++i) {
    const rAdapter& a = Adapters.Adapter[static_cast<std::size_t>(i)];
    // A 49-dash separator opens each adapter's block.
    out.emplace_back(49, '-');
    out.push_back(line("Status            ", cp1250::toUtf8(a.sNetConnectionStatus)));
    out.push_back(line("AdapterType       ", text(a.AdapterType)));
    out.push_back(line("Caption           ", text(a.Caption)));
    out.push_back(line("CreationClassName ", text(a.CreationClassName)));
    out.push_back(line("Description       ", text(a.Description)));
    out.push_back(line("DeviceID          ", text(a.DeviceID)));
    out.push_back(line("GUID              ", text(a.GUID)));
    out.push_back(line("MACAddress        ", cp1250::toUtf8(a.MAC)));
    out.push_back(line("Manufacturer      ", text(a.Manufacturer)));
    out.push_back(line("Name              ", text(a.Name)));
    out.push_back(line("NetConnectionID   ", cp1250::toUtf8(a.NetConnectionID)));
    out.push_back(line("ProductName       ", text(a.ProductName)));
    out.push_back(line("ServiceName       ", text(a.ServiceName)));
    out.push_back(line("SystemCreationClassName", text(a.SystemCreationClassName)));
    out.push_back(line("SystemName        ", text(a.SystemName)));
    const int ips = std::clamp(a.IPCount, 0, AdapterIPMax);
    // Numbering is 1-based in the dump, while the arrays are 0-based.
    for (int k = 1; k <= ips; ++k) {
      out.push_back(line("IP #" + std::to_string(k) + std::string(9, ' '),
                         text(a.IP[static_cast<std::size_t>(k - 1)])));
      out.push_back(line("Mask #" + std::to_string(k) + std::string(7, ' '),
                         text(a.Mask[static_cast<std::size_t>(k - 1)])));
    }
    out.push_back(line("GateWay           ", cp1250::toUtf8(a.Gateway)));
    // DHCP is printed as "-1" for true and "0" for false.
    out.push_back(line("DHCP              ", a.DHCP ? "-1" : "0"));
  }
  return out;
}

tIP RecognizeMyIP(const rAdapters& Adapters, const std::array<std::uint8_t, 3>& prefix, tIP MyIP) {
  // Every matching address overwrites MyIP, so the last match in adapter and position order wins.
  const int count = std::min(Adapters.Count, AdapterMax);
  for (int i = 0; i < count; ++i) {
    const rAdapter& a = Adapters.Adapter[static_cast<std::size_t>(i)];
    const int ips = std::clamp(a.IPCount, 0, AdapterIPMax);
    for (int k = 0; k < ips; ++k) {
      // An empty position (an IPv6 item listed before an IPv4 one) or an unreadable text would read
      // as the first controller's default address, which lies inside the display network: such a
      // position must not become the own address.
      const std::string_view addressText = a.IP[static_cast<std::size_t>(k)].bytes();
      if (addressText.empty()) continue;
      const tIP candidate = IP2Int(addressText, {0, 0, 0, 0});
      if (candidate.IPs.empty()) continue;
      // Only the first three octets are compared, so any host in the prefix's /24 qualifies.
      if (candidate.IP[0] == prefix[0] && candidate.IP[1] == prefix[1] && candidate.IP[2] == prefix[2])
        MyIP = candidate;
    }
  }
  return MyIP;
}

}  // namespace pelorin
