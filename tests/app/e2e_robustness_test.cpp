// The real program meeting what an operator's machine and a service manager hand it: the end of
// the session by a signal, damaged data files, an unusable lock folder, bad command lines.

#include <sys/stat.h>

#include "app/station.h"

namespace pelorin {
namespace {

using namespace test;

TEST(ProgramRobustness, TheEndOfTheSessionSwitchesBothHallsToTheClockAndSavesTheSettings) {
  Station station;
  const pid_t pid = station.startProgram("2016-05-12T10:20:00");
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 0; }, 15s));
  // The start has written the settings already (the test's file lacks most values); what is
  // there after the signal was written by the exit.
  const fs::path ini = station.dir() / "cfg" / "PelorinZBR" / "PelorinZBR.ini";
  ASSERT_TRUE(fs::remove(ini));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Station::waitExit(pid, 10s), 0) << station.readFile("stderr.txt");

  for (int n = 1; n <= 2; ++n) {
    int shows = 0;
    for (const auto& [word, at] : station.commands(n)) shows += word == "SHOWDT" ? 1 : 0;
    EXPECT_EQ(shows, 2) << "hall display " << n;
  }
  EXPECT_NE(station.readFile("cfg/PelorinZBR/PelorinZBR.ini").find("LEDBIG1_IP=127.0.0.50"), std::string::npos);
}

TEST(ProgramRobustness, ANamedPipeAsTimetableGetsTheUnreadableFileMessage) {
  Station station;
  fs::remove(station.dir() / "data" / "Rozklad.ZBR");
  ASSERT_EQ(::mkfifo((station.dir() / "data" / "Rozklad.ZBR").c_str(), 0600), 0);
  const pid_t pid = station.startProgram("2016-05-12T10:20:00");
  EXPECT_TRUE(waitFor(
      [&] { return station.readFile("stderr.txt").find("Nie potrafię odczytać pliku Rozklad.ZBR.") != std::string::npos; },
      15s))
      << station.readFile("stderr.txt");
  Station::stop(pid);
}

TEST(ProgramRobustness, AnUnusableLockFolderIsNotTakenForAnotherCopy) {
  Station station;
  std::ofstream(station.dir() / "runtime-file") << "not a folder";
  Station::Run run;
  run.environment = {{"XDG_RUNTIME_DIR", (station.dir() / "runtime-file").string()}};
  const pid_t pid = station.startProgram("2016-05-12T10:20:00", run);
  ASSERT_TRUE(waitFor([&] { return station.readFile("stderr.txt").find("blokady") != std::string::npos; }, 15s))
      << station.readFile("stderr.txt");
  const std::string err = station.readFile("stderr.txt");
  EXPECT_NE(err.find("runtime-file"), std::string::npos) << err;
  EXPECT_EQ(err.find("jest uruchomiony"), std::string::npos) << err;
  Station::stop(pid);  // the message box may still be up; the session end closes it
  EXPECT_EQ(station.controller(1).receivedCount(), 0U);  // it never reached the displays
}

TEST(ProgramRobustness, BadCommandLinesAreRefusedWithExitCodeTwo) {
  const struct {
    std::vector<std::string> arguments;
    std::string startTime;
    const char* expected;
  } cases[] = {
      {{"--reply-port", "abc"}, "2016-05-12T10:20:00", "--reply-port"},
      {{"--controller-port", "99999"}, "2016-05-12T10:20:00", "--controller-port"},
      {{"--controller-port", "0"}, "2016-05-12T10:20:00", "--controller-port"},
      {{"--no-such-option"}, "2016-05-12T10:20:00", "no-such-option"},
      {{}, "2016-13-01T10:00:00", "PELORIN_START_TIME"},
      {{}, "2016-02-30T10:00:00", "PELORIN_START_TIME"},
      {{}, "2016-05-12T24:00:00", "PELORIN_START_TIME"},
  };
  Station station;
  for (const auto& c : cases) {
    Station::Run run;
    run.arguments = c.arguments;
    const pid_t pid = station.startProgram(c.startTime, run);
    EXPECT_EQ(Station::waitExit(pid, 10s), 2) << c.expected;
    EXPECT_NE(station.readFile("stderr.txt").find(c.expected), std::string::npos) << station.readFile("stderr.txt");
  }
  EXPECT_EQ(station.controller(1).receivedCount(), 0U);
}

}  // namespace
}  // namespace pelorin
