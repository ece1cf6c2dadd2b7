/*
 * Tests hasDefaultRoute on route tables written as a header line followed by tab-separated hex
 * fields. It also tests hasInternetConnection, which needs such a route and a non-loopback
 * interface that is up, running and has IPv4.
 */
#include "platform/internet_check.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// routes() puts this header before each case's lines, so "no header at all" checks a wholly empty
// text.
constexpr const char* kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string routes(const std::string& lines) { return kHeader + lines; }

// Only a route whose destination and mask are 00000000 counts, and only when its flags are 0003.
// Flags 0002 give false, as do a local-network route and a line too short to parse.
TEST(InternetCheck, DefaultRouteIsAnUpRouteToEverywhere) {
  const struct {
    const char* name;
    std::string table;
    bool expected;
  } cases[] = {
      {"default via eth0", routes("eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"), true},
      {"only the local network", routes("eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"),
       false},
      {"default route down", routes("eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"), false},
      {"empty table", routes(""), false},
      {"no header at all", "", false},
      {"garbage line", routes("eth0 zz\n"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(hasDefaultRoute(c.table), c.expected) << c.name;
}

TEST(InternetCheck, NeedsAnInterfaceBesidesLoopbackUpRunningWithIpv4) {
  const std::string withDefault = routes("eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
  // lo and eth differ only in the second flag, and lo alone is not enough.
  const InterfaceState lo{"lo", true, true, true, true};
  const InterfaceState eth{"eth0", false, true, true, true};
  InterfaceState ethDown = eth;
  ethDown.running = false;
  InterfaceState ethNoIpv4 = eth;
  ethNoIpv4.hasIpv4 = false;

  EXPECT_TRUE(hasInternetConnection({lo, eth}, withDefault));
  EXPECT_FALSE(hasInternetConnection({lo}, withDefault));
  EXPECT_FALSE(hasInternetConnection({lo, ethDown}, withDefault));
  EXPECT_FALSE(hasInternetConnection({lo, ethNoIpv4}, withDefault));
  // A good interface without a default route is still no connection.
  EXPECT_FALSE(hasInternetConnection({lo, eth}, routes("")));
}

}  // namespace
}  // namespace pelorin
