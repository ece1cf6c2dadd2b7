// The real program, offscreen, against simulated controllers on loopback: what reaches the hall
// displays and the clock display, and the one-copy rule.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "app/station.h"

namespace pelorin {
namespace {

using namespace test;

// One hour push: the clock display, then both hall displays, each datagram twice.
const std::vector<std::pair<int, std::string>> kHourPush = {
    {3, "SDTI"}, {1, "SPWMTAB"}, {1, "SPWMTAB"}, {2, "SPWMTAB"}, {2, "SPWMTAB"}, {1, "SDTI"},   {1, "SDTI"},
    {2, "SDTI"}, {2, "SDTI"},    {1, "SHOWNOP"}, {1, "SHOWNOP"}, {2, "SHOWNOP"}, {2, "SHOWNOP"}};

TEST(Program, HourChangePushesTheClockDisplayThenBothHallDisplaysAndImagesFollow) {
  // The first tick counts as a new hour (08 against 0), the tick at 09:00:00 as another: the first
  // must come before 09:00, however long the start takes.
  PresenceListener presence;
  ASSERT_TRUE(presence.ok());
  Station::Run run;
  run.extraArguments = {"--presence-port", std::to_string(presence.port())};
  std::unique_ptr<Station> made;
  const auto first = firstTickBefore(9h, 4s, [&](const std::string& startTime) {
    made.reset();  // the controllers' addresses are free again
    made = std::make_unique<Station>("DisplayNetwork=127.0.0\n");
    made->startProgram(startTime, run);
    return firstClockSetting(made->controller(3));
  });
  ASSERT_TRUE(first.has_value()) << made->readFile("stderr.txt");
  Station& station = *made;
  ASSERT_TRUE(waitFor([&] { return station.commands(3).size() >= 2 && station.commands(2).size() >= 12; },
                      countdown(9h - secondOfDay(*first))))
      << station.readFile("stderr.txt");
  // Nothing more follows: a later tick than the push's own has broadcast the presence (every tick
  // does, after its push), and each controller has taken what reached it before that.
  presence.drain();
  ASSERT_FALSE(presence.receive(countdown(1s)).empty());
  ASSERT_FALSE(presence.receive(countdown(1s)).empty());
  ASSERT_TRUE(station.controllersCaughtUp());

  // Each controller's own sequence is exact; across controllers the arrival times must follow the
  // push order (the arrivals are the kernel's, as the program sent them; the 40 ms allow for
  // anything else, well under the 51 ms between the two sends of a datagram).
  std::array<std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>>, 4> got;
  for (int n = 1; n <= 3; ++n) got[static_cast<std::size_t>(n)] = station.commands(n);
  std::array<std::size_t, 4> next{};
  std::optional<std::chrono::steady_clock::time_point> previous;
  for (int round = 0; round < 2; ++round) {
    for (const auto& [n, word] : kHourPush) {
      auto& list = got[static_cast<std::size_t>(n)];
      auto& i = next[static_cast<std::size_t>(n)];
      ASSERT_LT(i, list.size()) << "round " << round << ": no " << word << " for controller " << n;
      EXPECT_EQ(list[i].first, word) << "round " << round << ", controller " << n << ", datagram " << i;
      if (previous) {
        EXPECT_LE(*previous, list[i].second + 40ms) << "round " << round << ": " << n << ":" << word;
      }
      previous = list[i].second;
      ++i;
    }
  }
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(next[static_cast<std::size_t>(n)], got[static_cast<std::size_t>(n)].size()) << n;
  const auto clock = station.controller(3).clock();
  ASSERT_TRUE(clock.has_value());
  EXPECT_EQ(clock->hour, 9);
  EXPECT_EQ(clock->minute, 0);

  // From the fifth tick on, both hall displays receive all four strips of their image.
  for (int n : {1, 2}) {
    ASSERT_TRUE(waitFor(
        [&] {
          int strips = 0;
          for (const auto& d : station.controller(n).received()) strips += isStrip(commandWord(d)) ? 1 : 0;
          return strips >= 8;
        },
        countdown(5s)))
        << "hall display " << n;
    // The demo timetable has departures on every bay at this hour: the boards' runs fill the
    // scroll window with text, far beyond the separator lines of empty boards.
    EXPECT_GT(litInScrollWindow(station.controller(n).image()), 1000) << "hall display " << n;
  }
}

TEST(Program, OutsideWorkingHoursTheHallStripsAreDark) {
  Station station("[switch]\ncbNadzor=1\n[number]\ncbON=5\ncbOFF=22\n");
  station.startProgram("2016-05-12T22:30:00");
  // The strips begin at the fifth tick.
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 20; }, countdown(5s)));
  ASSERT_TRUE(waitFor(
      [&] {
        int strips = 0;
        for (const auto& d : station.controller(1).received()) strips += isStrip(commandWord(d)) ? 1 : 0;
        return strips >= 8;
      },
      countdown(1s)));
  EXPECT_FALSE(anyLit(station.controller(1).image()));
  EXPECT_FALSE(anyLit(station.controller(2).image()));
}

TEST(Program, SecondCopyRefusesToStart) {
  Station station;
  station.startProgram("2016-05-12T10:20:00");
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 0; }, countdown(1s)));
  const pid_t second = station.startProgram("2016-05-12T10:20:00", "second.txt");
  const std::string message =
      "Program obsługi wyświetlaczy Pelorin Transport System jest uruchomiony na tym komputerze.";
  EXPECT_TRUE(waitFor([&] { return station.readFile("second.txt").find(message) != std::string::npos; },
                      kProgramDeadline))
      << station.readFile("second.txt");
  Station::stop(second);
  // The first copy goes on sending.
  const std::size_t before = station.controller(1).receivedCount();
  EXPECT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > before; }, countdown(5s)));
}

}  // namespace
}  // namespace pelorin
