// Adapters from a table of interfaces: what is kept, the dump, and the own address.

#include "netsvc/adapters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace pelorin {
namespace {

using ::testing::ElementsAre;

// Returns a fixed list of interfaces, or throws from interfaces() when failAtEnd is set, so error
// handling can be tested.
class FakeSource final : public AdapterSource {
 public:
  explicit FakeSource(std::vector<AdapterInfo> list, bool failAtEnd = false)
      : list_(std::move(list)), fail_(failAtEnd) {}
  [[nodiscard]] std::vector<AdapterInfo> interfaces() const override {
    if (fail_) throw std::runtime_error("no answer");
    return list_;
  }

 private:
  std::vector<AdapterInfo> list_;
  bool fail_;
};

// Builds a connected adapter whose addresses and masks pair up by position.
AdapterInfo adapter(std::string name, std::vector<std::string> addresses = {},
                    std::vector<std::string> masks = {}) {
  AdapterInfo a;
  a.name = std::move(name);
  a.status = StatusConnected;
  a.addresses = std::move(addresses);
  a.masks = std::move(masks);
  return a;
}

// Runs getAdapters over a FakeSource; log lines go into *log when it is given and are dropped
// otherwise.
rAdapters fill(std::vector<AdapterInfo> list, std::vector<std::string>* log = nullptr) {
  rAdapters out;
  getAdapters(FakeSource(std::move(list)), out, [&](std::string_view l) {
    if (log != nullptr) log->emplace_back(l);
  });
  return out;
}

TEST(Adapters, KeepsNamedAdaptersInOrderWithTheirIpv4Configuration) {
  AdapterInfo eth = adapter("eth0", {"10.1.2.3", "fe80::1"}, {"255.255.255.0", "64"});
  eth.mac = "00:1F:00:00:00:32";
  eth.gateways = {"10.1.2.1", "10.1.2.254"};
  eth.dhcp = true;
  AdapterInfo v6first = adapter("wlan0", {"fe80::2", "192.168.5.7"}, {"64", "255.255.0.0"});
  v6first.gateways = {"fe80::1", "192.168.5.1"};
  // The unnamed adapter is dropped without taking an index, so lo lands at index 1 and wlan0 at
  // index 2.
  const rAdapters a = fill({adapter(""), eth, adapter("lo", {"127.0.0.1"}, {"255.0.0.0"}), v6first});

  ASSERT_EQ(a.Count, 3);  // the unnamed one takes no position
  EXPECT_EQ(a.Adapter[0].NetConnectionID, "eth0");
  EXPECT_EQ(a.Adapter[0].IPCount, 1);  // the IPv6 address after it is skipped
  EXPECT_EQ(a.Adapter[0].IP[0].bytes(), "10.1.2.3");
  EXPECT_EQ(a.Adapter[0].Mask[0].bytes(), "255.255.255.0");
  // The position after the last kept address stays empty.
  EXPECT_TRUE(a.Adapter[0].IP[1].empty());
  EXPECT_EQ(a.Adapter[0].Gateway, "10.1.2.1");
  EXPECT_TRUE(a.Adapter[0].DHCP);
  EXPECT_EQ(a.Adapter[0].MAC, "00:1F:00:00:00:32");
  EXPECT_EQ(a.Adapter[1].NetConnectionID, "lo");
  EXPECT_FALSE(a.Adapter[1].DHCP);
  // An IPv6 item in front leaves its position empty; an IPv6 first gateway leaves none.
  EXPECT_EQ(a.Adapter[2].IPCount, 2);
  // wlan0's leading IPv6 address keeps its position but leaves it empty, so the IPv4 address sits
  // at index 1 and the count is 2.
  EXPECT_TRUE(a.Adapter[2].IP[0].empty());
  EXPECT_EQ(a.Adapter[2].IP[1].bytes(), "192.168.5.7");
  EXPECT_EQ(a.Adapter[2].Mask[1].bytes(), "255.255.0.0");
  // wlan0's first gateway is IPv6, which gives an empty Gateway rather than falling back to the
  // later IPv4 one.
  EXPECT_EQ(a.Adapter[2].Gateway, "");
}

TEST(Adapters, StatusTexts) {
  const std::vector<std::pair<int, std::string_view>> cases = {
      {0, "Rozłączono"}, {2, "Połączono"}, {7, "Wyłączono"}, {12, "Wymagane poświadczenia"},
      {13, "????"},      {-1, "????"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(ConnectionStatusText(code), text) << code;
}

// Two adapters beyond AdapterMax and one address beyond AdapterIPMax are dropped, each with one
// log line. The 300-character name is cut to 200 bytes.
TEST(Adapters, LimitsDropWithALogLineAndCutLongTexts) {
  std::vector<AdapterInfo> many;
  for (int i = 0; i < AdapterMax + 2; ++i) many.push_back(adapter("if" + std::to_string(i)));
  std::vector<std::string> addresses;
  for (int k = 0; k < AdapterIPMax + 1; ++k) addresses.push_back("10.0.0." + std::to_string(k + 1));
  many[0].addresses = addresses;
  many[1].name = std::string(300, 'n');
  std::vector<std::string> log;
  const rAdapters a = fill(many, &log);
  EXPECT_EQ(a.Count, AdapterMax);
  EXPECT_EQ(a.Adapter[0].IPCount, AdapterIPMax);
  // The first addresses are kept in order, so the last kept one is the sixteenth, 10.0.0.16.
  EXPECT_EQ(a.Adapter[0].IP[AdapterIPMax - 1].bytes(), "10.0.0.16");
  EXPECT_EQ(a.Adapter[1].Name.bytes().size(), 200U);
  EXPECT_EQ(log.size(), 3U);  // one address and two adapters dropped
}

// Count is preset to 3 to show that the list is emptied even though the source throws and the
// exception is passed on.
TEST(Adapters, ASourceErrorIsPassedOnWithTheListEmptied) {
  rAdapters a;
  a.Count = 3;
  EXPECT_THROW(getAdapters(FakeSource({}, true), a, {}), std::runtime_error);
  EXPECT_EQ(a.Count, 0);
}

TEST(Adapters, Dump) {
  AdapterInfo eth = adapter("eth0", {"10.1.2.3", "10.1.2.4"}, {"255.255.255.0", "255.255.255.0"});
  eth.status = 13;
  eth.mac = "00:1F:00:00:00:32";
  eth.gateways = {"10.1.2.1"};
  eth.dhcp = true;
  eth.deviceId = "2";
  const std::vector<std::string> lines = ShowOnMemo(fill({eth, adapter("lo")}));
  const std::vector<std::string> first(lines.begin(), lines.begin() + 22);
  EXPECT_THAT(
      first, ElementsAre(std::string(49, '-'), "Status             - ???? ", "AdapterType        -  ",
                         "Caption            -  ", "CreationClassName  -  ", "Description        -  ",
                         "DeviceID           - 2 ", "GUID               -  ",
                         "MACAddress         - 00:1F:00:00:00:32 ", "Manufacturer       -  ",
                         "Name               - eth0 ", "NetConnectionID    - eth0 ", "ProductName        -  ",
                         "ServiceName        -  ", "SystemCreationClassName -  ", "SystemName         -  ",
                         "IP #1          - 10.1.2.3 ", "Mask #1        - 255.255.255.0 ",
                         "IP #2          - 10.1.2.4 ", "Mask #2        - 255.255.255.0 ",
                         "GateWay            - 10.1.2.1 ", "DHCP               - -1 "));
  // lo has no addresses, so its block loses the four address lines: 22 - 4 = 18.
  ASSERT_EQ(lines.size(), 22U + 18U);  // the second adapter: no address lines
  EXPECT_EQ(lines.back(), "DHCP               - 0 ");
}

// RecognizeMyIP looks at every address position of every adapter for the prefix 10.1.2. A later
// match overwrites an earlier one. When nothing matches, IPs is empty and IP is all zeros.
TEST(Adapters, OwnAddress) {
  struct Case {
    std::string name;
    std::vector<AdapterInfo> adapters;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the later adapter's last match wins",
       {adapter("a", {"10.1.2.3"}), adapter("b", {"10.1.2.7", "10.1.3.1", "10.1.2.9"}),
        adapter("c", {"10.9.9.9"})},
       "10.1.2.9"},
      {"no match", {adapter("a", {"10.1.3.3"}), adapter("b", {"192.168.1.2"})}, ""},
      {"an empty position in front of an address takes no part", {adapter("a", {"fe80::1", "10.9.9.9"})}, ""},
      {"IPv6 only", {adapter("a", {"fe80::1", "2001:db8::1"})}, ""},
      {"an unreadable text takes no part", {adapter("a", {"10.1.2.3", "10.1.2"})}, "10.1.2.3"},
  };
  for (const Case& c : cases) {
    // The prefix is given as its first three octets.
    const tIP my = RecognizeMyIP(fill(c.adapters), {10, 1, 2});
    EXPECT_EQ(my.IPs, c.expected) << c.name;
    if (c.expected.empty()) {
      EXPECT_EQ(my.IP, (std::array<std::uint8_t, 4>{0, 0, 0, 0})) << c.name;
    }
  }
  // The matched address is also given as four bytes.
  const tIP my = RecognizeMyIP(fill({adapter("a", {"10.1.2.3"})}), {10, 1, 2});
  EXPECT_EQ(my.IP, (std::array<std::uint8_t, 4>{10, 1, 2, 3}));
}

// Reads the real interfaces of the host, so this needs a loopback adapter named lo that carries
// 127.0.0.1.
TEST(Adapters, TheKernelListsLoopbackWithItsAddress) {
  const std::vector<AdapterInfo> list = KernelAdapterSource().interfaces();
  const auto lo = std::find_if(list.begin(), list.end(), [](const AdapterInfo& a) { return a.name == "lo"; });
  ASSERT_NE(lo, list.end());
  EXPECT_EQ(lo->status, StatusConnected);
  EXPECT_THAT(lo->addresses, ::testing::Contains("127.0.0.1"));
  // Masks are matched to addresses by index.
  const auto at = std::find(lo->addresses.begin(), lo->addresses.end(), "127.0.0.1") - lo->addresses.begin();
  EXPECT_EQ(lo->masks.at(static_cast<std::size_t>(at)), "255.0.0.0");
  EXPECT_FALSE(lo->dhcp);
}

}  // namespace
}  // namespace pelorin
