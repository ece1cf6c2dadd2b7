// The real program's network services: the status page over HTTP against the demo timetable and
// the presence datagram, with the display network on 127.0.0 and every port ephemeral.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "app/station.h"
#include "core/cp1250.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// The status lines of a page: what stands between "<body>" and "</body>".
std::vector<std::string> bodyLines(const std::string& page) {
  std::vector<std::string> lines;
  const auto begin = page.find("<body>\r\n");
  const auto end = page.find("</body>");
  if (begin == std::string::npos || end == std::string::npos) return lines;
  std::istringstream in(page.substr(begin + 8, end - begin - 8));
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

TEST(ProgramStatus, ThePageIsEmptyUntilTheFirstTickThenShowsTheRunningRunsOfTheDemoTimetable) {
  test::PresenceListener presence;
  ASSERT_TRUE(presence.ok());
  test::Station station("DisplayNetwork=127.0.0\n");
  test::Station::Run run;
  run.arguments = {"--controller-port", std::to_string(station.controller(1).port()),
                   "--reply-port",      "0",
                   "--status-port",     "0",
                   "--presence-port",   std::to_string(presence.port())};
  const pid_t pid = station.startProgram("2016-05-12T07:20:05", run);
  // Given 0, the program says the port the system chose, and the page is served there.
  const std::optional<std::uint16_t> statusPort = station.saidPort(pid, "status page");
  ASSERT_TRUE(statusPort.has_value()) << station.readFile("stderr.txt");
  httplib::Client client("127.0.0.1", *statusPort);
  client.set_connection_timeout(1s);
  client.set_read_timeout(2s);

  // The server listens from the window's creation on; the first tick comes a second after the
  // main timer starts, which is after the port line (and after the start reads its files).
  std::string first;
  const auto answered = std::chrono::steady_clock::now() + test::kProgramDeadline;
  while (std::chrono::steady_clock::now() < answered) {
    if (const auto res = client.Get("/")) {
      first = res->body;
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=Windows-1250");
      EXPECT_EQ(res->get_header_value("Content-Language"), "polski");
      EXPECT_FALSE(res->has_header("Content-Encoding"));
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(first.empty()) << "no answer on port " << *statusPort << ": "
                              << station.readFile("stderr.txt");
  EXPECT_EQ(bodyLines(first), std::vector<std::string>{"EMPTY<br>"});

  // The reply port is said once the main timer runs: its first tick is a second of the program's
  // time away.
  ASSERT_TRUE(station.saidPort(pid, "controller replies").has_value()) << station.readFile("stderr.txt");
  std::vector<std::string> lines;
  const auto until = std::chrono::steady_clock::now() + test::countdown(1s);
  while (std::chrono::steady_clock::now() < until) {
    if (const auto res = client.Get("/any/path?q=1")) lines = bodyLines(res->body);
    if (lines.size() > 1) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_GE(lines.size(), 2U);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(DATA\|2016\|5\|12\|7\|20\|\d+\|<br>)"))) << lines[0];
  const std::vector<std::string> expected = {
      "POGODA|TEM=0|WIL=0|CIS=0|<br>",
      // Bays in order, at most two running runs each, as show-schedules marks them at 07:20.
      "KURS|STA=1|TIM=435|CEL=Żory|PRZ=Skoczów, Ustroń, Wisła Malinka, Istebna, Koniaków i "
      "Jaworzynka|TYP=3|<br>",
      "KURS|STA=1|TIM=437|CEL=Wadowice|PRZ=Pszczyna|TYP=4|<br>",
      "KURS|STA=2|TIM=439|CEL=Tychy|PRZ=Goczałkowice, Czechowice-Dziedzice, Bielsko-Biała, Buczkowice i "
      "Szczyrk|TYP=2|<br>",
      "KURS|STA=2|TIM=440|CEL=Oświęcim|PRZ=Kęty, Andrychów, Wadowice, Lanckorona, Kalwaria Zebrzydowska, "
      "Skawina i "
      "Tyniec|TYP=3|<br>",
      "KURS|STA=3|TIM=441|CEL=Żywiec|PRZ=Mikołów i Orzesze|TYP=0|<br>",
      "KURS|STA=3|TIM=445|CEL=Jastrzębie-Zdrój|PRZ=|TYP=3|<br>",
      "KURS|STA=4|TIM=450|CEL=Żory|PRZ=Goczałkowice, Czechowice-Dziedzice, Bielsko-Biała, Buczkowice i "
      "Szczyrk|TYP=3|<br>",
      "KURS|STA=9|TIM=430|CEL=Kraków|PRZ=Goczałkowice, Czechowice-Dziedzice, Bielsko-Biała, Buczkowice i "
      "Szczyrk|TYP=1|<br>",
  };
  std::vector<std::string> got;
  for (std::size_t i = 1; i < lines.size(); ++i) got.push_back(cp1250::toUtf8(lines[i]));
  EXPECT_EQ(got, expected);

  // The presence datagram: the tag and the own address, at the own address's /24 broadcast.
  const std::string datagram = presence.receive(test::countdown(1s));
  ASSERT_EQ(datagram.size(), 10U);
  EXPECT_EQ(datagram.substr(0, 9), std::string("SZBRIP\x7f\x00\x00", 9));
}

}  // namespace
}  // namespace pelorin
