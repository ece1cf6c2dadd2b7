// bare_timer: the floor the program at rest is measured against. A Qt program that does nothing
// but run the program's send timer (10 ms, precise) and send one hall-image strip every ninth
// tick, as the program sends its hall images once per bay cycle.
//
//   bare_timer ADDRESS PORT
//
// Runs until it is ended by a signal. hall_cadence starts it beside the program.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::cerr << "usage: bare_timer ADDRESS PORT\n";
    return 2;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (::inet_pton(AF_INET, argv[1], &to.sin_addr) != 1) {
    std::cerr << "not an IPv4 address: " << argv[1] << "\n";
    return 2;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    std::cerr << "no socket\n";
    return 1;
  }

  // A dark strip A: the command word, zero fill and 32 rows of 16 bytes.
  std::array<std::uint8_t, 522> strip{};
  std::memcpy(strip.data(), "ASCREEN", 7);

  int tick = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (tick == 0)
      (void)::sendto(fd, strip.data(), strip.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    tick = tick == 8 ? 0 : tick + 1;
  });
  timer.start();
  const int code = QCoreApplication::exec();
  ::close(fd);
  return code;
}
