// The presence datagram: bytes and destination, and one broadcast over loopback.

#include "netsvc/presence.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/display_link.h"

namespace pelorin {
namespace {

TEST(Presence, BytesAndDestination) {
  struct Case {
    std::string own;
    std::array<std::uint8_t, 4> octets;
    std::string host;
  };
  const std::vector<Case> cases = {{"10.1.2.3", {10, 1, 2, 3}, "10.1.2.255"},
                                   {"172.16.5.20", {172, 16, 5, 20}, "172.16.5.255"},
                                   {"10.0.7.9", {10, 0, 7, 9}, "10.0.7.255"}};
  for (const Case& c : cases) {
    const auto d = MakePresenceDatagram(IP2Int(c.own, {0, 0, 0, 0}));
    ASSERT_TRUE(d.has_value()) << c.own;
    const std::array<std::uint8_t, 10> expected = {'S', 'Z',         'B',         'R',         'I',
                                                   'P', c.octets[0], c.octets[1], c.octets[2], c.octets[3]};
    EXPECT_EQ(d->bytes, expected) << c.own;
    EXPECT_EQ(d->host, c.host) << c.own;
  }
  // No own address: nothing to send (0.0.0.255 would leave through the default gateway).
  EXPECT_FALSE(MakePresenceDatagram(tIP{}).has_value());
}

TEST(Presence, NoOwnAddressSendsNothingAndLogsOnce) {
  UdpClient udpc(9);
  std::vector<std::string> log;
  PresenceBroadcast p(udpc, tIP{}, 9, [&](std::string_view l) { log.emplace_back(l); });
  EXPECT_FALSE(p.Send_PresentServer());
  EXPECT_FALSE(p.Send_PresentServer());
  EXPECT_EQ(log.size(), 1U);
  EXPECT_EQ(udpc.FailedSends(), 0U);
}

TEST(Presence, BroadcastReachesAListenerOnTheLoopbackNetworkAndKeepsTheClientsHost) {
  // A listener on the /24 broadcast address of 127.0.0.1.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.255", &a.sin_addr);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  UdpClient udpc(6100);
  udpc.SetHost("127.0.0.50");
  PresenceBroadcast p(udpc, IP2Int("127.0.0.1", {0, 0, 0, 0}), ntohs(a.sin_port));
  ASSERT_TRUE(p.Send_PresentServer()) << udpc.LastError();

  std::array<std::uint8_t, 64> buffer{};
  const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
  ::close(fd);
  ASSERT_EQ(n, 10);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 6), "SZBRIP");
  EXPECT_EQ(buffer[6], 127);
  EXPECT_EQ(buffer[9], 1);
  EXPECT_EQ(udpc.Host(), "127.0.0.50");
  EXPECT_EQ(udpc.Port(), 6100);
}

}  // namespace
}  // namespace pelorin
