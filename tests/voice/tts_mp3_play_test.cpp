// Volume, playing and speaking on SDL's dummy output, which consumes sound at real-time pace.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/temp_folder.h"
#include "voice/tts_mp3.h"
#include "voice/wav_fixture.h"

namespace pelorin::voice {
namespace {

namespace fs = std::filesystem;
using test::sampleBytes;
using test::TempFolder;
using test::tone;
using test::writeWav46;
using Clock = std::chrono::steady_clock;

class PlayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }

  // 50 ms of tone as WAV and as MP3.
  void SetUp() override {
    writeWav46(dir_ / "short.wav", sampleBytes(tone(1102)));
    ASSERT_TRUE(service_.EncodeMP3(dir_ / "short.wav", dir_ / "short.mp3").done());
  }

  static std::uint32_t both(std::uint16_t level) { return level | (static_cast<std::uint32_t>(level) << 16); }

  TempFolder dir_;
  tTTS2MP3 service_{PELORIN_ENCODER_FOLDER};
};

TEST(LevelOfPercent, IsPercentTimes650Clamped) {
  const std::pair<int, std::uint16_t> cases[] = {{0, 0},   {1, 650},     {50, 32500},   {100, 65000},
                                                 {-10, 0}, {101, 65000}, {1000, 65000}, {-2147483647 - 1, 0}};
  for (const auto& [percent, level] : cases) EXPECT_EQ(tTTS2MP3::LevelOfPercent(percent), level) << percent;
}

TEST_F(PlayTest, PlayingSetsTheLevelOnBothChannels) {
  for (const int percent : {100, 0, 70, -10, 150}) {
    tTTS2MP3::SetVolume(1, 2);
    EXPECT_TRUE(service_.GoPlay(dir_ / "short.wav", percent).done()) << percent;
    EXPECT_EQ(tTTS2MP3::Volume(), both(tTTS2MP3::LevelOfPercent(percent))) << percent;
  }
  // A missing file changes no volume.
  tTTS2MP3::SetVolume(1, 2);
  EXPECT_EQ(service_.GoPlay(dir_ / "none.mp3", 100).status, SoundResult::Status::Skipped);
  EXPECT_EQ(tTTS2MP3::Volume(), 0x00020001u);
}

TEST_F(PlayTest, PlaysWavAndMp3ToTheirEnd) {
  for (const char* name : {"short.wav", "short.mp3"}) {
    const auto start = Clock::now();
    const SoundResult r = service_.GoPlay(dir_ / name, 50);
    const auto took = Clock::now() - start;
    EXPECT_TRUE(r.done()) << name << ": " << r.message;
    // Played at real-time pace (50 ms of sound), and not held long after its end.
    EXPECT_GE(took, std::chrono::milliseconds(40)) << name;
    EXPECT_LT(took, std::chrono::seconds(2)) << name;
  }
}

TEST_F(PlayTest, FilesThatDoNotPlayAreSkipped) {
  std::ofstream(dir_ / "text.mp3") << "not a sound at all, just some words in a file\n";
  std::ofstream(dir_ / "empty.mp3");
  // A WAV head cut off inside its fmt chunk.
  writeWav46(dir_ / "broken.wav", {});
  fs::resize_file(dir_ / "broken.wav", 30);
  // A damaged head claiming 2 samples per second: its two samples would take a second, and the
  // output would never finish them.
  writeWav46(dir_ / "slow.wav", sampleBytes({1000, 1000}));
  {
    std::fstream f(dir_ / "slow.wav", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(24);
    f.write("\x02\x00\x00\x00", 4);
  }
  fs::create_directory(dir_ / "folder.mp3");
  for (const char* name : {"text.mp3", "empty.mp3", "broken.wav", "slow.wav"}) {
    const SoundResult r = service_.GoPlay(dir_ / name, 50);
    EXPECT_TRUE(r.failed()) << name;
    EXPECT_NE(r.message.find(name), std::string::npos) << r.message;
  }
  EXPECT_EQ(service_.GoPlay(dir_ / "folder.mp3", 50).status, SoundResult::Status::Skipped);
  EXPECT_EQ(service_.GoPlay(dir_ / "missing.mp3", 50).status, SoundResult::Status::Skipped);
}

TEST_F(PlayTest, AStopEndsAPlaybackPromptly) {
  writeWav46(dir_ / "long.wav", sampleBytes(std::vector<std::int16_t>(22050 * 5)));
  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
  });
  const auto start = Clock::now();
  const SoundResult r = service_.GoPlay(dir_ / "long.wav", 50, stop.get_token());
  const auto took = Clock::now() - start;
  stopper.join();
  EXPECT_FALSE(r.failed());
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(PlayTest, SpeaksAText) {
  const SoundResult r = service_.GoSpeak("Tak.", 30);
  EXPECT_TRUE(r.done()) << r.message;
  EXPECT_EQ(tTTS2MP3::Volume(), both(19500));
}

}  // namespace
}  // namespace pelorin::voice
