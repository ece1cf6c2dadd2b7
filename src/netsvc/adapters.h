#pragma once
// The computer's network adapters as the system keeps them (`Adapters`), their dump for the
// diagnostic log and the choice of the own address `MyIP`: the adapter address inside the
// display network. Filled once while the station is made, on the window thread; read-only
// afterwards.
//
// The adapters come from an AdapterSource: the kernel's interface list in the program, a table in
// the tests. Texts are single-byte Windows-1250, cut to their field's length.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ip_address.h"
#include "core/short_string.h"

namespace pelorin {

inline constexpr int AdapterMax = 17;    // adapters kept; more are dropped (with a log line)
inline constexpr int AdapterIPMax = 16;  // addresses and masks kept per adapter

// Connection status codes the kernel's interface flags map to.
inline constexpr std::int32_t StatusDisconnected = 0;  // interface down
inline constexpr std::int32_t StatusConnected = 2;     // up and running
inline constexpr std::int32_t StatusNoCarrier = 7;     // up, no carrier

struct rAdapter {
  std::string NetConnectionID;
  std::int32_t NetConnectionStatus = 0;
  std::string sNetConnectionStatus;
  std::string MAC;
  std::int32_t IPCount = 0;  // one more than the position of the last address kept; 0 when none
  std::array<ShortString<20>, AdapterIPMax> IP{};
  std::array<ShortString<20>, AdapterIPMax> Mask{};
  std::string Gateway;
  bool DHCP = false;
  ShortString<200> AdapterType;
  ShortString<200> Caption;
  ShortString<200> CreationClassName;
  ShortString<200> Description;
  ShortString<200> DeviceID;
  ShortString<200> GUID;  // never filled
  ShortString<200> Manufacturer;
  ShortString<200> Name;
  ShortString<200> ProductName;
  ShortString<200> ServiceName;
  ShortString<200> SystemCreationClassName;
  ShortString<200> SystemName;
};

struct rAdapters {
  std::int32_t KompNr = 0;  // not set by the system
  bool KompOK = false;      // not set by the system
  std::int32_t Count = 0;
  std::array<rAdapter, AdapterMax> Adapter{};
};

// What the operating system tells of one interface. Texts are UTF-8 as the system gives them;
// an absent value is empty. Lists keep the system's order, IPv6 items included (they contain a
// colon and are skipped, leaving their positions empty).
struct AdapterInfo {
  std::string name;  // the connection name; empty: the adapter is not listed
  std::int32_t status = StatusDisconnected;
  std::string mac;  // "00:1F:00:00:00:32"
  std::string adapterType;
  std::string deviceId;
  std::string systemName;
  bool dhcp = false;
  std::vector<std::string> addresses;
  std::vector<std::string> masks;
  std::vector<std::string> gateways;
};

class AdapterSource {
 public:
  virtual ~AdapterSource() = default;
  // The interfaces in the system's order. May throw when the system cannot be asked.
  [[nodiscard]] virtual std::vector<AdapterInfo> interfaces() const = 0;
};

// The kernel's interfaces in index order, loopback included, over rtnetlink: name, flags
// (status), hardware address, IPv4 addresses with their masks, the default IPv4 gateway through
// the interface, and DHCP when an IPv4 address carries the kernel's dynamic flag (not permanent,
// as the addresses a DHCP client sets with a lease time). Throws std::runtime_error when the
// kernel cannot be asked.
class KernelAdapterSource final : public AdapterSource {
 public:
  [[nodiscard]] std::vector<AdapterInfo> interfaces() const override;
};

using LogSink = std::function<void(std::string_view line)>;  // one UTF-8 line

// The text of a connection status code; "????" outside 0..12. UTF-8.
[[nodiscard]] std::string_view ConnectionStatusText(std::int32_t code);

// Zeroes `Adapters` and fills it from `source`: unnamed interfaces take no position, adapters
// beyond AdapterMax and addresses or masks beyond AdapterIPMax are dropped with a log line.
// An error of the source ends the enumeration there (adapters filled before it stay) and is
// passed on.
void getAdapters(const AdapterSource& source, rAdapters& Adapters, const LogSink& log);

// The dump of adapters 0..Count-1, one UTF-8 line per entry.
[[nodiscard]] std::vector<std::string> ShowOnMemo(const rAdapters& Adapters);

// The own address: the last address (in adapter and position order) whose first three octets are
// `prefix`. Empty positions and texts that are no address take no part. Nothing matches: `MyIP`
// is returned unchanged.
[[nodiscard]] tIP RecognizeMyIP(const rAdapters& Adapters, const std::array<std::uint8_t, 3>& prefix,
                                tIP MyIP = {});

}  // namespace pelorin
