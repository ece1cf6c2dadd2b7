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
  EXPECT_TRUE(waitFor([&] { return !hallImages(station).empty(); }, 15s)) << station.readFile("stderr.txt");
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
  ASSERT_TRUE(
      waitFor([&] { return station.readFile("stderr.txt").find(kDamaged) != std::string::npos; }, 15s))
      << station.readFile("stderr.txt");

  // The console's picture of the main window's place: the box in it, the dark screen around it
  // (the main window is not shown yet).
  QImage picture;
  const auto boxSeen = [&] {
    ConsoleClient c(port);
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});
    const auto reply = c.readAll(5s);
    if (reply.size() <= 16 ||
        !picture.loadFromData(reply.data() + 16, static_cast<int>(reply.size() - 16), "JPG"))
      return false;
    const auto dark = [](QColor p) { return p.red() < 40 && p.green() < 40 && p.blue() < 40; };
    const QPoint centre = picture.rect().center();
    return dark(picture.pixelColor(2, 2)) && !dark(picture.pixelColor(centre));
  };
  EXPECT_TRUE(waitFor(boxSeen, 15s)) << picture.width() << "x" << picture.height();

  // Nothing reaches the hall displays while the box waits; Enter answers it and the start goes on.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(hallImages(station).empty());
  const auto answered = std::chrono::steady_clock::now();
  {
    ConsoleClient c(port);
    c.send({ProtoKey, 0, 0x0D, 0, 0});
    c.send({ProtoJPG, CMD_Get, 0, 0, 0});  // answered after the key
    c.readAll(5s);
  }
  ASSERT_TRUE(waitFor([&] { return !hallImages(station).empty(); }, 15s)) << station.readFile("stderr.txt");
  EXPECT_GT(hallImages(station).front(), answered);
  Station::stop(pid);
}

}  // namespace
}  // namespace pelorin
