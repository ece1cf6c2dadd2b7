// The real program with a damaged timetable: the start's message waits in a box before the main
// timer runs. On an X server a remote operator sees the box in the console's screenshot and
// answers it with Enter, and the hall images begin only then; offscreen nobody could see it, so
// it is said and the start goes on.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/station.h"
#include "netsvc/console_fakes.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using test::ConsoleClient;
using test::Station;
using test::waitFor;

constexpr const char* kDamaged = "Nie potrafię załadować danych z pliku Rozklad.ZBR";

// Rozklad.ZBR one byte too long.
void damageTimetable(const Station& station) {
  std::ofstream(station.dir() / "data" / "Rozklad.ZBR", std::ios::binary | std::ios::app) << '\0';
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<std::chrono::steady_clock::time_point> hallImages(Station& station) {
  std::vector<std::chrono::steady_clock::time_point> at;
  for (const auto& d : station.controller(1).received())
    if (test::isStrip(test::commandWord(d))) at.push_back(d.at);
  return at;
}

bool onAnXServer() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform != nullptr && std::string(platform) == "xcb" && std::getenv("DISPLAY") != nullptr;
}

TEST(ProgramStartBox, OffscreenTheStartsMessageIsSaidAndTheStartGoesOn) {
  Station station;
  damageTimetable(station);
  const pid_t pid = station.startProgram("2016-05-12T10:20:00");
  // Said once the main timer runs; its fifth tick sets the images going.
  EXPECT_TRUE(waitFor([&] { return !hallImages(station).empty(); }, test::countdown(5s)))
      << station.readFile("stderr.txt");
  Station::stop(pid);
  EXPECT_EQ(occurrences(station.readFile("stderr.txt"), kDamaged), 1U) << station.readFile("stderr.txt");
}

TEST(ProgramStartBox, ARemoteOperatorSeesTheStartsMessageAndAnswersIt) {
  if (!onAnXServer()) GTEST_SKIP() << "a box waits only where a screen shows it (the X server run)";
  Station station("ConsolePeersIP=\"127.0.0.1\"\n");
  damageTimetable(station);
  Station::Run run;
  // The options in full: the reply port is said only after the box, which the start must not wait for.
  run.arguments = {"--controller-port", std::to_string(station.controller(1).port()),
                   "--reply-port",      "0",
                   "--console-port",    "0"};
  run.environment = {{"QT_QPA_PLATFORM", "xcb"}};
  const pid_t pid = station.startProgram("2016-05-12T10:20:00", run);
  // The console listens before the start's box.
  const std::optional<std::uint16_t> said = station.saidPort(pid, "remote console");
  ASSERT_TRUE(said.has_value()) << station.readFile("stderr.txt");
  const std::uint16_t port = *said;
  ASSERT_TRUE(waitFor([&] { return station.readFile("stderr.txt").find(kDamaged) != std::string::npos; },
                      test::kProgramDeadline))
      << station.readFile("stderr.txt");

  // The console's picture of the main window's place: the box in it, the dark screen around it
  // (the main window is not shown yet).
  QImage picture;
  const auto boxSeen = [&] {
    ConsoleClient c(port);
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});
    const auto reply = c.readAll(test::kProgramDeadline);
    if (reply.size() <= 16 ||
        !picture.loadFromData(reply.data() + 16, static_cast<int>(reply.size() - 16), "JPG"))
      return false;
    const auto dark = [](QColor p) { return p.red() < 40 && p.green() < 40 && p.blue() < 40; };
    const QPoint centre = picture.rect().center();
    return dark(picture.pixelColor(2, 2)) && !dark(picture.pixelColor(centre));
  };
  EXPECT_TRUE(waitFor(boxSeen, test::kProgramDeadline)) << picture.width() << "x" << picture.height();

  // Nothing reaches any controller while the box waits. A main timer the box did not hold would
  // run by the time the box is seen and tick a second later, its first tick pushing to the clock
  // display. After that second, two answers of the console come from the window thread, which
  // runs every timer due between them; a marker then shows each controller took what was sent.
  std::this_thread::sleep_for(1s);
  for (int answer = 1; answer <= 2; ++answer) {
    ConsoleClient c(port);
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});
    ASSERT_GT(c.readAll(test::kProgramDeadline).size(), 16U) << "answer " << answer;
  }
  ASSERT_TRUE(station.controllersCaughtUp());
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(test::receivedButMarkers(station.controller(n)).empty()) << n;
  const auto answered = std::chrono::steady_clock::now();
  {
    ConsoleClient c(port);
    c.send({ProtoKey, 0, 0x0D, 0, 0});
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});  // answered after the key
    c.readAll(test::kProgramDeadline);
  }
  // The main timer runs from the answer on; its fifth tick sets the images going.
  ASSERT_TRUE(waitFor([&] { return !hallImages(station).empty(); }, test::countdown(5s)))
      << station.readFile("stderr.txt");
  EXPECT_GT(hallImages(station).front(), answered);
  Station::stop(pid);
}

}  // namespace
}  // namespace pelorin
