/*
 * Decides whether the machine looks connected without sending any traffic. It needs two things:
 * some interface other than loopback that is up, running and holds an IPv4 address, and an up
 * default route in the IPv4 route table text on an interface other than "lo". systemInterfaces
 * gathers the interface state from getifaddrs, and systemHasInternetConnection reads
 * /proc/net/route. Both hand their inputs to hasInternetConnection, so the decision itself can be
 * tested on given text.
 */
#include "platform/internet_check.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace pelorin {

bool hasDefaultRoute(std::string_view routeTable) {
  // Lines: Iface Destination Gateway Flags RefCnt Use Metric Mask ... (hex fields); a header first.
  std::istringstream in{std::string(routeTable)};
  std::string line;
  // The first line is the column header and is dropped unread.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
    // A line with fewer than eight fields is skipped, not treated as an error.
    if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
    unsigned flagBits = 0;
    const auto [p, ec] = std::from_chars(flags.data(), flags.data() + flags.size(), flagBits, 16);
    // Flags must be hex in full. For example, "0003" gives 3, whose RTF_UP bit is set, while
    // "00x3" skips the line.
    if (ec != std::errc() || p != flags.data() + flags.size()) continue;
    if (destination == "00000000" && mask == "00000000" && (flagBits & RTF_UP) != 0 && iface != "lo") {
      return true;
    }
  }
  return false;
}

bool hasInternetConnection(const std::vector<InterfaceState>& interfaces, std::string_view routeTable) {
  const bool interfaceReady = std::any_of(interfaces.begin(), interfaces.end(), [](const InterfaceState& i) {
    return !i.loopback && i.up && i.running && i.hasIpv4;
  });
  // When no interface is ready, the route table is never parsed.
  return interfaceReady && hasDefaultRoute(routeTable);
}

std::vector<InterfaceState> systemInterfaces() {
  std::vector<InterfaceState> result;
  ifaddrs* list = nullptr;
  // If getifaddrs fails, the list is empty, so the answer is "no connection".
  if (::getifaddrs(&list) != 0) return result;
  // getifaddrs yields one entry per address, so a name repeats. Its flags are overwritten each
  // time, while hasIpv4 is only ever set, never cleared.
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_name == nullptr) continue;
    auto it = std::find_if(result.begin(), result.end(),
                           [&](const InterfaceState& s) { return s.name == a->ifa_name; });
    if (it == result.end()) {
      result.push_back(InterfaceState{a->ifa_name});
      it = result.end() - 1;
    }
    it->loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    it->up = (a->ifa_flags & IFF_UP) != 0;
    it->running = (a->ifa_flags & IFF_RUNNING) != 0;
    if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET) it->hasIpv4 = true;
  }
  ::freeifaddrs(list);
  return result;
}

bool systemHasInternetConnection() {
  // An unreadable route file gives empty text, which holds no default route.
  std::ifstream in("/proc/net/route");
  std::stringstream text;
  text << in.rdbuf();
  return hasInternetConnection(systemInterfaces(), text.str());
}

}  // namespace pelorin
