#include "core/ip_address.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(IP2Int, ReadsFourDecimalPartsOrKeepsTheFallback) {
  const std::array<std::uint8_t, 4> fallback{127, 0, 0, 50};
  const struct {
    const char* text;
    std::array<std::uint8_t, 4> octets;
    const char* kept;
  } cases[] = {
      {"192.168.1.50", {192, 168, 1, 50}, "192.168.1.50"},
      {"10.300.0.1", {10, 44, 0, 1}, "10.300.0.1"},  // lowest byte of each part
      {"..10..1.2.3..", {10, 1, 2, 3}, "..10..1.2.3.."},
      {"1.2.3.4.5", {1, 2, 3, 4}, "1.2.3.4.5"},
      {"192.168.100.200x", {127, 0, 0, 50}, ""},  // not decimal: the fallback
      {"a.b.c.d", {127, 0, 0, 50}, ""},
      {"10.1", {127, 0, 0, 50}, ""},
      {"", {127, 0, 0, 50}, ""},
      {"99999999999999999999999.0.0.1", {255, 0, 0, 1}, "999999999999999"},  // no overflow, text cut
      {"-1.2.3.4", {255, 2, 3, 4}, "-1.2.3.4"},
  };
  for (const auto& c : cases) {
    const tIP ip = IP2Int(c.text, fallback);
    EXPECT_EQ(ip.IP, c.octets) << c.text;
    EXPECT_EQ(ip.IPs, c.kept) << c.text;
  }
}

}  // namespace
}  // namespace pelorin
