// The real program meeting what an operator's machine and a service manager hand it: the end of
// the session by a signal, damaged data files, an unusable lock file, a second copy, bad command lines,
// the help asked for without a display.

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include "app/station.h"

namespace pelorin {
namespace {

using namespace test;

TEST(ProgramRobustness, TheEndOfTheSessionSwitchesBothHallsToTheClockAndSavesTheSettings) {
  Station station;
  const pid_t pid = station.startProgram("2016-05-12T10:20:00");
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 0; }, countdown(1s)));
  // The start has written the settings already (the test's file lacks most values); what is
  // there after the signal was written by the exit.
  const fs::path ini = station.dir() / "cfg" / "PelorinZBR" / "PelorinZBR.ini";
  ASSERT_TRUE(fs::remove(ini));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Station::waitExit(pid, kProgramDeadline), 0) << station.readFile("stderr.txt");
  ASSERT_TRUE(station.controllersCaughtUp());  // what the exit sent is all taken

  for (int n = 1; n <= 2; ++n) {
    int shows = 0;
    for (const auto& [word, at] : station.commands(n)) shows += word == "SHOWDT" ? 1 : 0;
    EXPECT_EQ(shows, 2) << "hall display " << n;
  }
  EXPECT_NE(station.readFile("cfg/PelorinZBR/PelorinZBR.ini").find("LEDBIG1_IP=127.0.0.50"),
            std::string::npos);
}

// The session ends while the first hour push waits between its first two sends: the push sends
// nothing more, and the exit's show status is the last thing each hall display receives.
TEST(ProgramRobustness, TheEndOfTheSessionCutsAConfigurationPushShort) {
  Station station;
  std::atomic<pid_t> program = 0;
  std::atomic<bool> signalled = false;
  station.controller(1).setLog([&](const ReceivedDatagram& d) {
    const pid_t pid = program;
    if (pid > 0 && commandWord(d) == "SPWMTAB" && !signalled.exchange(true)) ::kill(pid, SIGTERM);
  });
  program = station.startProgram("2016-05-12T10:20:00");  // the first tick is a new hour
  EXPECT_EQ(Station::waitExit(program, kProgramDeadline), 0) << station.readFile("stderr.txt");
  ASSERT_TRUE(signalled);
  ASSERT_TRUE(station.controllersCaughtUp());  // what the exit sent is all taken
  const auto words = [&](int n) {
    std::vector<std::string> out;
    for (const auto& [word, at] : station.commands(n)) out.push_back(word);
    return out;
  };
  for (int n = 1; n <= 2; ++n) {
    std::vector<std::string> heard = words(n);
    const auto exit = std::find(heard.begin(), heard.end(), "SHOWDT");
    // Cut short: what came before the exit is the push's first datagrams, never its end.
    EXPECT_EQ(std::find(heard.begin(), exit, "SHOWNOP"), exit) << "hall display " << n;
    EXPECT_EQ(std::vector<std::string>(exit, heard.end()), (std::vector<std::string>{"SHOWDT", "SHOWDT"}))
        << "hall display " << n;
  }
}

// A small tmpfs over a folder, in a mount namespace of this test's own, so nothing outside the
// test sees it and it goes with the test process at the latest.
class SmallFilesystem {
 public:
  // Run before any thread is started: a process with threads cannot take a namespace of its own.
  static bool privateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  SmallFilesystem(const fs::path& folder, const char* size) : folder_(folder) {
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallFilesystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;
  [[nodiscard]] bool mounted() const { return mounted_; }
  // Writes a file until the filesystem is full.
  void fill() const {
    std::ofstream filler(folder_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

TEST(ProgramRobustness, SettingsThatCannotBeWrittenAtTheEndAreReportedAndSetTheExitCode) {
  if (!SmallFilesystem::privateMounts()) GTEST_SKIP() << "no mount namespace of our own (not root?)";
  Station station;
  const fs::path folder = station.dir() / "cfg" / "PelorinZBR";
  const std::string ini = station.readFile("cfg/PelorinZBR/PelorinZBR.ini");
  SmallFilesystem small(folder, "64k");
  ASSERT_TRUE(small.mounted());
  std::ofstream(folder / "PelorinZBR.ini") << ini;

  const pid_t pid = station.startProgram("2016-05-12T10:20:00");
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 0; }, countdown(1s)));
  // The start has written the settings (the test's file lacks most values); now the folder fills.
  const std::string written = station.readFile("cfg/PelorinZBR/PelorinZBR.ini");
  ASSERT_NE(written.find("LEDBIG1_IP="), std::string::npos);
  small.fill();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Station::waitExit(pid, kProgramDeadline), 3);

  const std::string err = station.readFile("stderr.txt");
  EXPECT_NE(err.find("Nie potrafię zapisać pliku ustawień " + (folder / "PelorinZBR.ini").string() +
                     " (brak miejsca na dysku)."),
            std::string::npos)
      << err;
  // The old file stands, and no temporary is left.
  EXPECT_EQ(station.readFile("cfg/PelorinZBR/PelorinZBR.ini"), written);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A folder that cannot take the settings fails the start's write (the test's file lacks most
// values, so the start writes them all) and the exit's alike: the operator is told once.
TEST(ProgramRobustness, SettingsThatCannotBeWrittenFromTheStartAreSaidOnce) {
  if (!SmallFilesystem::privateMounts()) GTEST_SKIP() << "no mount namespace of our own (not root?)";
  Station station;
  const fs::path folder = station.dir() / "cfg" / "PelorinZBR";
  const std::string ini = station.readFile("cfg/PelorinZBR/PelorinZBR.ini");
  SmallFilesystem small(folder, "64k");
  ASSERT_TRUE(small.mounted());
  std::ofstream(folder / "PelorinZBR.ini") << ini;
  small.fill();

  const pid_t pid = station.startProgram("2016-05-12T10:20:00");
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 0; }, countdown(1s)));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Station::waitExit(pid, kProgramDeadline), 3);
  const std::string err = station.readFile("stderr.txt");
  EXPECT_EQ(occurrences(err, "Nie potrafię zapisać pliku ustawień"), 1U) << err;
  EXPECT_EQ(station.readFile("cfg/PelorinZBR/PelorinZBR.ini"), ini);
}

// Values that are not what their setting holds take their defaults, and the operator is told
// which and why, once, with the damaged line's message once too; the file as it was is kept in
// the ".bad" copy, and what is written back holds none of them.
TEST(ProgramRobustness, SettingsValuesOfTheWrongFormAreSaidOnceAndKeptAside) {
  const std::string longStation(5000, '1');
  Station station("WeatherStation=" + longStation +
                  "\nthis line is no setting\n[switch]\nRunOnStartWindows=banana\n" +
                  "[bytes]\nLightBIG01=" + std::string(80, '0') + "\nLight01=" + std::string(32, 'f') + "\n");
  const std::string original = station.readFile("cfg/PelorinZBR/PelorinZBR.ini");
  const pid_t pid = station.startProgram("2016-05-12T10:20:00");
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 0; }, countdown(1s)));
  Station::stop(pid);

  const std::string err = station.readFile("stderr.txt");
  EXPECT_EQ(occurrences(err, "jest uszkodzony (wiersze 5)"), 1U) << err;
  EXPECT_EQ(occurrences(err, "zawiera niepoprawne wartości"), 1U) << err;
  const char* refused[] = {"WeatherStation (dłuższa niż 4096 bajtów)", "RunOnStartWindows (nie jest 0 ani 1)",
                           "LightBIG01 (dłuższa niż 16 bajtów)",
                           "Light01 (poziomy jasności spoza 1..64 (na pozycjach 1: 255, 2: 255, 3: 255"};
  for (const char* r : refused) EXPECT_EQ(occurrences(err, r), 1U) << r << "\n" << err;
  EXPECT_EQ(station.readFile("cfg/PelorinZBR/PelorinZBR.ini.bad"), original);

  const std::string written = station.readFile("cfg/PelorinZBR/PelorinZBR.ini");
  EXPECT_EQ(written.find(longStation), std::string::npos);
  EXPECT_NE(written.find("WeatherStation=12375"), std::string::npos) << written;
  EXPECT_NE(written.find("RunOnStartWindows=1"), std::string::npos) << written;
  EXPECT_NE(written.find("Light01=0102030405060708090a0b0c0d0e0f10"), std::string::npos) << written;
  EXPECT_NE(written.find("LightBIG01=0102030405060708090a0b0c0d0e0f10"), std::string::npos) << written;
}

// Every path under `folder` with its kind, mode and content.
std::string treeOf(const fs::path& folder) {
  std::string out;
  std::error_code ec;
  for (auto e = fs::recursive_directory_iterator(folder, ec); !ec && e != fs::recursive_directory_iterator();
       e.increment(ec)) {
    struct stat st {};
    ::lstat(e->path().c_str(), &st);
    out += e->path().string() + " " + std::to_string(st.st_mode) + " " +
           (S_ISREG(st.st_mode) ? readWholeFile(e->path()).value_or("(unread)") : "") + "\n";
  }
  return out;
}

// A settings file that is there but cannot be read is no first start: the start says so with the
// file and the cause, the program runs on its defaults (it reaches the displays at their default
// addresses) and leaves the start-with-session entry alone, and the exit writes nothing over it,
// says why and ends with code 3. Run without the file-permission override, as a user would be.
TEST(ProgramRobustness, SettingsThatCannotBeReadAreSaidAndNeverWrittenOver) {
  const struct {
    const char* name;
    void (*make)(const fs::path& folder);  // the settings folder, holding the station's file
    bool folderIsAFile;
    const char* cause;
  } cases[] = {
      {"no right to read it",
       [](const fs::path& f) { fs::permissions(f / "PelorinZBR.ini", fs::perms::owner_write); }, false,
       "brak uprawnień do odczytu"},
      {"a folder in its place",
       [](const fs::path& f) {
         fs::rename(f / "PelorinZBR.ini", f / "elsewhere.ini");
         fs::create_directories(f / "PelorinZBR.ini" / "inside");
       },
       false, "w jego miejscu jest folder, a nie plik"},
      {"a named pipe in its place",
       [](const fs::path& f) {
         fs::remove(f / "PelorinZBR.ini");
         ASSERT_EQ(::mkfifo((f / "PelorinZBR.ini").c_str(), 0600), 0);
       },
       false, "w jego miejscu jest potok nazwany (FIFO), a nie plik"},
      {"a settings folder that is a file",
       [](const fs::path& f) {
         fs::remove_all(f);
         std::ofstream(f) << "[text]\nLED1_IP=127.0.0.99\n";
       },
       true, " nie jest folderem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station station;
    const fs::path folder = station.dir() / "cfg" / "PelorinZBR";
    const std::string file = (folder / "PelorinZBR.ini").string();
    const std::string cause = c.folderIsAFile ? folder.string() + c.cause : c.cause;
    c.make(folder);
    const std::string before = treeOf(station.dir() / "cfg");

    Station::Run run;
    run.withoutFileOverride = true;
    const pid_t pid = station.startProgram("2016-05-12T10:20:00", run);
    const std::string atStart = "Nie potrafię odczytać pliku ustawień " + file + " (" + cause +
                                "). Program działa na ustawieniach domyślnych i przy zamknięciu nie zapisze "
                                "niczego w miejsce tego pliku.";
    ASSERT_TRUE(
        waitFor([&] { return station.readFile("stderr.txt").find(atStart) != std::string::npos; }, 15s))
        << station.readFile("stderr.txt");
    ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 0; }, 15s));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(Station::waitExit(pid, 10s), 3);

    const std::string err = station.readFile("stderr.txt");
    EXPECT_EQ(occurrences(err, atStart), 1U) << err;
    EXPECT_EQ(occurrences(err, "Nie zapisuję ustawień w pliku " + file +
                                   ": przy starcie nie potrafiłem go odczytać (" + cause +
                                   "), więc zostaje taki, jaki był. Zmiany ustawień z tej pracy programu nie "
                                   "zostały zapisane."),
              1U)
        << err;
    EXPECT_EQ(treeOf(station.dir() / "cfg"), before) << "kept byte for byte, nothing beside it";
  }
}

TEST(ProgramRobustness, TemporariesOfInterruptedSavesAreRemovedAtStartAndNothingElse) {
  Station station;
  const fs::path data = station.dir() / "data";
  const fs::path cfg = station.dir() / "cfg" / "PelorinZBR";
  const fs::path mp3 = station.dir() / "mp3";  // beside the program's working folder
  fs::create_directories(mp3);
  const fs::path gone[] = {data / ".Rozklad.ZBR.Ab12Cd", mp3 / ".Kurs 7.mp3.xY34zW",
                           cfg / ".PelorinZBR.ini.Qq99rR"};
  const fs::path kept[] = {data / "Rozklad.ZBR.Ab12Cd", mp3 / "Kurs 7.mp3", cfg / "PelorinZBR.ini.Qq99rR"};
  for (const auto& p : gone) std::ofstream(p) << "x";
  for (const auto& p : kept) std::ofstream(p) << "x";

  const pid_t pid = station.startProgram("2016-05-12T10:20:00");
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 0; }, countdown(1s)));
  Station::stop(pid);
  const std::string err = station.readFile("stderr.txt");
  for (const auto& p : gone) {
    EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_NE(err.find("Usunięto plik tymczasowy przerwanego zapisu " + p.string()), std::string::npos)
        << err;
  }
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

TEST(ProgramRobustness, ANamedPipeAsTimetableGetsTheUnreadableFileMessage) {
  Station station;
  fs::remove(station.dir() / "data" / "Rozklad.ZBR");
  ASSERT_EQ(::mkfifo((station.dir() / "data" / "Rozklad.ZBR").c_str(), 0600), 0);
  const pid_t pid = station.startProgram("2016-05-12T10:20:00");
  EXPECT_TRUE(waitFor(
      [&] {
        return station.readFile("stderr.txt").find("Nie potrafię odczytać pliku Rozklad.ZBR.") !=
               std::string::npos;
      },
      kProgramDeadline))
      << station.readFile("stderr.txt");
  Station::stop(pid);
}

TEST(ProgramRobustness, AnUnusableLockFileIsNotTakenForAnotherCopy) {
  Station station;
  std::ofstream(station.dir() / "lock-folder") << "not a folder";
  Station::Run run;
  run.environment = {{"PELORIN_LOCK_FILE", (station.dir() / "lock-folder" / "PelorinTS.lock").string()}};
  const pid_t pid = station.startProgram("2016-05-12T10:20:00", run);
  ASSERT_TRUE(waitFor([&] { return station.readFile("stderr.txt").find("blokady") != std::string::npos; },
                      kProgramDeadline))
      << station.readFile("stderr.txt");
  const std::string err = station.readFile("stderr.txt");
  EXPECT_NE(err.find("lock-folder"), std::string::npos) << err;
  EXPECT_EQ(err.find("jest uruchomiony"), std::string::npos) << err;
  EXPECT_EQ(Station::waitExit(pid, kProgramDeadline), 1) << err;  // offscreen the message waits for nobody
  ASSERT_TRUE(station.controllersCaughtUp());
  EXPECT_TRUE(receivedButMarkers(station.controller(1)).empty());  // it never reached the displays
}

// One copy per computer: a second one started from another environment (an ssh login, cron or a
// service unit, each with a runtime and temporary folder of its own) is refused with the
// single-instance message and never reaches the displays; the first goes on.
TEST(ProgramRobustness, ASecondCopyFromAnotherEnvironmentIsRefused) {
  Station station;
  const pid_t first = station.startProgram("2016-05-12T10:20:00");
  ASSERT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > 0; }, countdown(1s)));
  fs::create_directories(station.dir() / "elsewhere" / "run");
  fs::permissions(station.dir() / "elsewhere" / "run", fs::perms::owner_all);
  Station::Run second;
  second.stderrName = "second.txt";
  second.extraArguments = {"--console-port", "0", "--status-port", "0"};
  second.environment = {{"XDG_RUNTIME_DIR", (station.dir() / "elsewhere" / "run").string()},
                        {"TMPDIR", (station.dir() / "elsewhere").string()}};
  const pid_t pid = station.startProgram("2016-05-12T10:20:00", second);
  EXPECT_TRUE(waitFor(
      [&] {
        return station.readFile("second.txt")
                   .find(
                       "Program obsługi wyświetlaczy Pelorin Transport System jest uruchomiony na tym "
                       "komputerze.") != std::string::npos;
      },
      kProgramDeadline))
      << station.readFile("second.txt");
  // Offscreen nobody could answer the message: it is said and the copy ends by itself.
  EXPECT_EQ(Station::waitExit(pid, kProgramDeadline), 1) << station.readFile("second.txt");
  // The first copy still drives the displays.
  const std::size_t before = station.controller(1).receivedCount();
  EXPECT_TRUE(waitFor([&] { return station.controller(1).receivedCount() > before; }, countdown(5s)));
  EXPECT_EQ(Station::waitExit(first, 0ms), std::nullopt) << "the first copy still runs";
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
    EXPECT_EQ(Station::waitExit(pid, kProgramDeadline), 2) << c.expected;
    EXPECT_NE(station.readFile("stderr.txt").find(c.expected), std::string::npos)
        << station.readFile("stderr.txt");
  }
  ASSERT_TRUE(station.controllersCaughtUp());
  EXPECT_TRUE(receivedButMarkers(station.controller(1)).empty());
}

// The help needs no display: asked for where no window system can be reached, it is printed on
// standard output in English throughout (Qt's own lines as the options' texts), and the program
// ends with exit code 0.
TEST(ProgramRobustness, TheHelpIsPrintedWithoutADisplay) {
  const TempFolder folder;
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    ProgramLaunch launch;
    launch.folder = folder.path();
    launch.stdoutFile = folder.path() / "help.txt";
    launch.arguments = {option};
    launch.environment = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    ProgramProcess program(launch);
    EXPECT_EQ(program.waitExit(20s), 0) << program.stderrText();
    const std::string help = readWholeFile(launch.stdoutFile).value_or(std::string());
    for (const char* line :
         {"Usage: ", "Options:", "-h, --help", "--controller-port <port>", "--reply-port <port>",
          "--console-port <port>", "--status-port <port>", "--presence-port <port>"})
      EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    EXPECT_EQ(program.stderrText(), "");
  }
}

}  // namespace
}  // namespace pelorin
