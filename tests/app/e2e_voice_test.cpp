// The real program, offscreen, speaks: started seconds before a minute in which runs of the demo
// timetable are due, it plays the chime and each run's announcement file through SDL's disk
// output (a file in the test's folder) and logs each announcement it played.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/station.h"
#include "core/data_files.h"
#include "sim_controller.h"
#include "support/program_process.h"
#include "support/temp_folder.h"
#include "voice/wav_fixture.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProgramSpeaks, ARunDueSecondsAfterTheStartIsAnnounced) {
  const test::TempFolder dir;
  const fs::path data = dir.path() / "data";
  fs::create_directories(dir.path() / "cfg" / "PelorinZBR");
  fs::create_directories(data / "mp3");
  fs::create_directories(data / "dzwiek");
  fs::copy_file(PELORIN_DEMO_FLASH, data / "Flash.ZBR");

  // Every run of the demo timetable announced with one short file; the chime is another.
  auto rozklad = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(PELORIN_DEMO_TIMETABLE, *rozklad).ok());
  for (int i = 1; i <= rozklad->count(); ++i) {
    rozklad->slot(i).playsound = true;
    rozklad->slot(i).pathsound.assign("mp3\\run.wav");  // as an older timetable stores it
  }
  ASSERT_TRUE(SaveRozklad(data / "Rozklad.ZBR", *rozklad).ok());
  test::writeWav46(data / "mp3" / "run.wav", test::sampleBytes(test::tone(2205)));
  test::writeWav46(data / "dzwiek" / "ding.wav", test::sampleBytes(test::tone(1102)));

  std::ofstream(dir.path() / "cfg" / "PelorinZBR" / "PelorinZBR.ini")
      << "[text]\nProgramPath=" << data.string() << "\nWeatherHost=\nlDzwiek=dzwiek/ding.wav\n"
      << "LED1_IP=127.0.0.1\nLED2_IP=127.0.0.1\nLED3_IP=127.0.0.1\nLEDBIG1_IP=127.0.0.1\nLEDBIG2_IP=127.0.0."
         "1\n";

  const fs::path err = dir.path() / "stderr.txt";
  const fs::path sound = dir.path() / "sound.raw";
  // Every display is at 127.0.0.1, one simulated controller on a port the system chooses; its
  // first clock setting is the program's time at the first tick. That tick is a new minute, whose
  // scan queues the runs leaving in the next one: it must come in 08:59 however long the start
  // takes, for the runs leaving at 09:00 to be announced right after it.
  std::unique_ptr<sim::SimController> controller;
  std::unique_ptr<test::ProgramProcess> program;
  const auto first = test::firstTickBefore(9h, 4s, [&](const std::string& startTime) {
    program.reset();
    sim::SimControllerConfig displays;
    displays.address = "127.0.0.1";
    displays.port = 0;
    displays.replyPort = 0;  // the program's replies are not looked at here
    controller = sim::SimController::start(displays);
    if (!controller) return std::optional<sDateTime>();
    test::ProgramLaunch launch;
    launch.folder = dir.path();
    launch.workingFolder = data;  // the files' paths lead from the data folder
    launch.startTime = startTime;
    launch.arguments = {"--controller-port", std::to_string(controller->port()), "--reply-port", "0"};
    launch.environment = {
        {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound.string()}, {"SDL_DISKAUDIODELAY", "5"}};
    program = std::make_unique<test::ProgramProcess>(launch);
    return test::firstClockSetting(*controller);
  });
  ASSERT_TRUE(first.has_value()) << (program ? program->stderrText() : "no controller");

  // Played at once: the chime and the run's file, a fraction of a second each.
  const auto deadline = std::chrono::steady_clock::now() + test::countdown(1s);
  std::string log;
  while (std::chrono::steady_clock::now() < deadline) {
    log = readText(err);
    if (log.find("voice: announced mp3/run.wav") != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  // The program ends on SIGTERM also once the sound output has been opened.
  EXPECT_TRUE(program->stop().has_value()) << "SIGTERM did not end the program";

  EXPECT_NE(log.find("voice: announced mp3/run.wav"), std::string::npos) << log;
  std::error_code ec;
  EXPECT_GT(fs::file_size(sound, ec), 0u) << "the sound reached the output";
}

}  // namespace
}  // namespace pelorin
