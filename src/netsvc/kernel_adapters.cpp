// The kernel's interfaces over rtnetlink: three dumps (links, IPv4 addresses, IPv4 routes) read
// through a bounds-checked reader, so a short or odd message is skipped, never read past.

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>

#include "netsvc/adapters.h"
#include "platform/unique_fd.h"

namespace pelorin {
namespace {

// Netlink pads messages and attributes to four bytes. For example, align(5) = 8 and align(8) = 8.
constexpr std::size_t kAlign = 4;
constexpr std::size_t align(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Copies the value out with memcpy, so the buffer's alignment does not matter. Testing offset >
// size first keeps the subtraction from wrapping, and fewer than sizeof(T) bytes give nullopt.
template <class T>
std::optional<T> readAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Attributes (type and payload) of a message body from `offset` on.
std::multimap<std::uint16_t, std::span<const std::uint8_t>> attributes(std::span<const std::uint8_t> body,
                                                                       std::size_t offset) {
  std::multimap<std::uint16_t, std::span<const std::uint8_t>> out;
  while (const auto head = readAt<rtattr>(body, offset)) {
    // rta_len counts the header and the payload. A length shorter than a header, or longer than
    // what is left, ends the walk and drops the rest of the attributes.
    if (head->rta_len < sizeof(rtattr) || head->rta_len > body.size() - offset) break;
    // The mask strips the nested and byte-order flag bits from the type. A multimap keeps repeated
    // types, and find() returns one of them.
    out.emplace(static_cast<std::uint16_t>(head->rta_type & NLA_TYPE_MASK),
                body.subspan(offset + sizeof(rtattr), head->rta_len - sizeof(rtattr)));
    // An attribute with rta_len 5 (a four-byte header and one byte) moves the offset on by 8.
    offset += align(head->rta_len);
  }
  return out;
}

std::string ipv4Text(std::span<const std::uint8_t> a) {
  // A payload of any size other than four bytes gives an empty string.
  if (a.size() != 4) return {};
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

std::string maskText(unsigned prefixLength) {
  // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. Prefixes above
  // 32 count as 32. For 24: ~0 << 8 = 0xFFFFFF00, which gives 255.255.255.0.
  const std::uint32_t mask = prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - std::min(prefixLength, 32U));
  const std::array<std::uint8_t, 4> octets = {
      static_cast<std::uint8_t>(mask >> 24), static_cast<std::uint8_t>(mask >> 16),
      static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask)};
  return ipv4Text(octets);
}

// Each byte becomes two uppercase hex digits, with colons between bytes. An empty span gives an
// empty string.
std::string macText(std::span<const std::uint8_t> a) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const std::uint8_t b : a) {
    if (!out.empty()) out += ':';
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// The text ends at the first NUL; with no NUL, the whole payload is kept.
std::string nameText(std::span<const std::uint8_t> a) {
  std::string s(a.begin(), a.end());
  if (const auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
  return s;
}

class NetlinkSocket {
 public:
  NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    if (!fd_.valid()) throw std::runtime_error(std::string("netlink: ") + std::strerror(errno));
  }

  // One dump request; `each` gets the body (after the netlink header) of every answer message.
  template <class Request, class F>
  void dump(std::uint16_t type, const Request& request, F&& each) {
    struct {
      nlmsghdr head;
      Request body;
    } message{};
    message.head.nlmsg_len = sizeof message;
    message.head.nlmsg_type = type;
    message.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // Answers are matched by this number, which rises with each dump, so messages of an earlier
    // request on the socket are skipped.
    message.head.nlmsg_seq = ++seq_;
    message.body = request;
    if (::send(fd_.get(), &message, sizeof message, 0) < 0)
      throw std::runtime_error(std::string("netlink send: ") + std::strerror(errno));
    // One recv may return several messages, which the inner loop walks in turn.
    std::vector<std::uint8_t> buffer(32 * 1024);
    for (;;) {
      const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("netlink recv: ") + std::strerror(errno));
      }
      const std::span<const std::uint8_t> all(buffer.data(), static_cast<std::size_t>(n));
      std::size_t offset = 0;
      while (const auto head = readAt<nlmsghdr>(all, offset)) {
        // A bad length abandons the rest of this datagram but not the dump: the outer loop reads
        // the next one.
        if (head->nlmsg_len < sizeof(nlmsghdr) || head->nlmsg_len > all.size() - offset) break;
        const auto body = all.subspan(offset + sizeof(nlmsghdr), head->nlmsg_len - sizeof(nlmsghdr));
        if (head->nlmsg_seq == seq_) {
          // DONE ends the dump. An ERROR message with code 0 is an acknowledgement; any other code
          // throws.
          if (head->nlmsg_type == NLMSG_DONE) return;
          if (head->nlmsg_type == NLMSG_ERROR) {
            const auto err = readAt<nlmsgerr>(body, 0);
            if (err && err->error == 0) return;
            throw std::runtime_error("netlink: request refused");
          }
          if (head->nlmsg_type == type - 2) each(body);  // RTM_GET* is answered by RTM_NEW*
        }
        offset += align(head->nlmsg_len);
      }
    }
  }

 private:
  UniqueFd fd_;
  std::uint32_t seq_ = 0;
};

struct Route {
  std::uint32_t priority = 0;
  std::string gateway;
};

}  // namespace

std::vector<AdapterInfo> KernelAdapterSource::interfaces() const {
  NetlinkSocket nl;
  // Keyed by the kernel's index, so the result comes out in index order, and a repeated index
  // replaces the earlier entry.
  std::map<int, AdapterInfo> byIndex;  // the kernel's index order

  std::array<char, 256> host{};
  // The array is zeroed and gethostname is given one byte less, so the name always stays
  // NUL-terminated. A failure gives an empty name.
  const std::string systemName = ::gethostname(host.data(), host.size() - 1) == 0 ? host.data() : "";

  ifinfomsg link{};
  link.ifi_family = AF_UNSPEC;
  nl.dump(RTM_GETLINK, link, [&](std::span<const std::uint8_t> body) {
    const auto info = readAt<ifinfomsg>(body, 0);
    if (!info) return;
    AdapterInfo a;
    const auto attrs = attributes(body, align(sizeof(ifinfomsg)));
    if (const auto it = attrs.find(IFLA_IFNAME); it != attrs.end()) a.name = nameText(it->second);
    if (const auto it = attrs.find(IFLA_ADDRESS); it != attrs.end()) a.mac = macText(it->second);
    const bool up = (info->ifi_flags & IFF_UP) != 0;
    const bool running = (info->ifi_flags & IFF_RUNNING) != 0;
    // Down gives Disconnected, up but not running gives NoCarrier, and up and running gives
    // Connected.
    a.status = !up ? StatusDisconnected : running ? StatusConnected : StatusNoCarrier;
    // Only Ethernet links get an adapter type; the others keep the default.
    if (info->ifi_type == ARPHRD_ETHER) a.adapterType = "Ethernet 802.3";
    a.deviceId = std::to_string(info->ifi_index);
    a.systemName = systemName;
    byIndex[info->ifi_index] = std::move(a);
  });

  ifaddrmsg addr{};
  addr.ifa_family = AF_INET;
  nl.dump(RTM_GETADDR, addr, [&](std::span<const std::uint8_t> body) {
    const auto info = readAt<ifaddrmsg>(body, 0);
    if (!info || info->ifa_family != AF_INET) return;
    const auto it = byIndex.find(static_cast<int>(info->ifa_index));
    // An address of a link the link dump did not report is skipped.
    if (it == byIndex.end()) return;
    const auto attrs = attributes(body, align(sizeof(ifaddrmsg)));
    // IFA_LOCAL is preferred and IFA_ADDRESS is the fallback; with neither, the address is
    // skipped.
    auto local = attrs.find(IFA_LOCAL);
    if (local == attrs.end()) local = attrs.find(IFA_ADDRESS);
    if (local == attrs.end()) return;
    // IFA_FLAGS, when present with four bytes, replaces the 8-bit ifa_flags field.
    std::uint32_t flags = info->ifa_flags;
    if (const auto f = attrs.find(IFA_FLAGS); f != attrs.end())
      if (const auto v = readAt<std::uint32_t>(f->second, 0)) flags = *v;
    // Addresses and masks are pushed together, so the same position pairs them.
    it->second.addresses.push_back(ipv4Text(local->second));
    it->second.masks.push_back(maskText(info->ifa_prefixlen));
    // A DHCP client sets its addresses with a lease time; the kernel marks every other address
    // permanent.
    if ((flags & IFA_F_PERMANENT) == 0) it->second.dhcp = true;
  });

  std::map<int, std::vector<Route>> defaults;
  rtmsg route{};
  route.rtm_family = AF_INET;
  nl.dump(RTM_GETROUTE, route, [&](std::span<const std::uint8_t> body) {
    const auto info = readAt<rtmsg>(body, 0);
    // Only IPv4 unicast default routes are kept, those with a destination prefix length of 0.
    if (!info || info->rtm_family != AF_INET || info->rtm_dst_len != 0 || info->rtm_type != RTN_UNICAST)
      return;
    const auto attrs = attributes(body, align(sizeof(rtmsg)));
    // RTA_TABLE, when readable, takes the place of the 8-bit rtm_table.
    std::uint32_t table = info->rtm_table;
    if (const auto t = attrs.find(RTA_TABLE); t != attrs.end())
      if (const auto v = readAt<std::uint32_t>(t->second, 0)) table = *v;
    if (table != RT_TABLE_MAIN) return;
    const auto gw = attrs.find(RTA_GATEWAY);
    const auto oif = attrs.find(RTA_OIF);
    // A route without a gateway or an output interface is skipped.
    if (gw == attrs.end() || oif == attrs.end()) return;
    const auto index = readAt<std::int32_t>(oif->second, 0);
    if (!index) return;
    Route r;
    // A route with no priority counts as 0, so it sorts first.
    if (const auto p = attrs.find(RTA_PRIORITY); p != attrs.end())
      if (const auto v = readAt<std::uint32_t>(p->second, 0)) r.priority = *v;
    r.gateway = ipv4Text(gw->second);
    defaults[*index].push_back(std::move(r));
  });
  for (auto& [index, routes] : defaults) {
    const auto it = byIndex.find(index);
    // Routes on interfaces missing from the link dump are dropped.
    if (it == byIndex.end()) continue;
    // The sort is stable, so equal priorities keep their dump order. For example, priorities 100,
    // 0, 100 give 0, then the first 100, then the second 100.
    std::stable_sort(routes.begin(), routes.end(),
                     [](const Route& a, const Route& b) { return a.priority < b.priority; });
    for (const Route& r : routes) it->second.gateways.push_back(r.gateway);
  }

  std::vector<AdapterInfo> out;
  out.reserve(byIndex.size());
  for (auto& [index, a] : byIndex) out.push_back(std::move(a));
  return out;
}

}  // namespace pelorin
