#pragma once
// "Is there an internet connection?" as the station computer can tell without sending anything:
// some interface other than loopback is up and running with an IPv4 address, and there is a
// default route.

#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

struct InterfaceState {
  std::string name;
  bool loopback = false;
  bool up = false;
  bool running = false;
  bool hasIpv4 = false;
};

// The decision itself. `routeTable` is the text of /proc/net/route.
[[nodiscard]] bool hasInternetConnection(const std::vector<InterfaceState>& interfaces,
                                         std::string_view routeTable);

// True when the IPv4 route table text holds a default route that is up.
[[nodiscard]] bool hasDefaultRoute(std::string_view routeTable);

// The machine's interfaces (getifaddrs) and route table.
[[nodiscard]] std::vector<InterfaceState> systemInterfaces();
[[nodiscard]] bool systemHasInternetConnection();

}  // namespace pelorin
