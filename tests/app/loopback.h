#pragma once
// Ports on loopback that nobody uses right now: bound once by the system, then given back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace pelorin::test {

// A port of the given socket type (SOCK_DGRAM, SOCK_STREAM) on loopback that nobody uses now.
inline std::uint16_t freePort(int type) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline std::uint16_t freeUdpPort() { return freePort(SOCK_DGRAM); }
inline std::uint16_t freeTcpPort() { return freePort(SOCK_STREAM); }

}  // namespace pelorin::test
