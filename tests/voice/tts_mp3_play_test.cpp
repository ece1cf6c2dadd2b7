// Volume, playing and speaking on SDL's disk output, which takes sound at real-time pace and
// writes what it played to a file: how much of a sound was played, and how long the output stayed
// open after it, are counted in that file, not read off a clock a loaded machine slows.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/poll_until.h"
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
  static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "disk", 1); }

  // 50 ms of tone as WAV and as MP3.
  void SetUp() override {
    ::setenv("SDL_DISKAUDIOFILE", output().c_str(), 1);  // read at each opening of the output
    writeWav46(dir_ / "short.wav", sampleBytes(tone(1102)));
    ASSERT_TRUE(service_.EncodeMP3(dir_ / "short.wav", dir_ / "short.mp3").done());
  }

  static std::uint32_t both(std::uint16_t level) { return level | (static_cast<std::uint32_t>(level) << 16); }

  // What the output played last: 16-bit stereo frames at the sound's rate, 22,050 Hz here.
  [[nodiscard]] std::filesystem::path output() const { return dir_ / "output.raw"; }
  [[nodiscard]] std::vector<std::int16_t> playedLeft() const {
    const auto bytes = test::readBytes(output());
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
      left.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return left;
  }
  static constexpr int kRate = 22050;
  // Frames of sound: the tone is far above this level but at its zero crossings.
  static bool sound(std::int16_t sample) { return sample > 200 || sample < -200; }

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
    // Played at real-time pace (50 ms of sound), to its end, and the output closed soon after:
    // its tail of silence is the output's own time, however late a loaded machine let it close.
    EXPECT_GE(took, std::chrono::milliseconds(40)) << name;
    const auto left = playedLeft();
    const auto first = std::find_if(left.begin(), left.end(), sound);
    const auto last = std::find_if(left.rbegin(), left.rend(), sound);
    ASSERT_NE(first, left.end()) << name << ": nothing played";
    EXPECT_GE(std::distance(first, last.base()), 1000) << name << ": the tone's 1102 frames";
    EXPECT_LT(std::distance(left.rbegin(), last), kRate) << name << ": a second of silence after the end";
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

// Once the output began, a stop ends the playback: what was queued ahead (150 ms) is the most
// that is played after it, never the rest of the five seconds.
TEST_F(PlayTest, AStopEndsAPlaybackPromptly) {
  writeWav46(dir_ / "long.wav", sampleBytes(tone(kRate * 5)));
  std::stop_source stop;
  std::uintmax_t framesAtStop = 0;
  std::thread stopper([&] {
    std::error_code ec;
    EXPECT_TRUE(test::pollUntil([&] { return fs::file_size(output(), ec) > 0 && !ec; }));
    framesAtStop = fs::file_size(output(), ec) / 4;
    stop.request_stop();
  });
  const SoundResult r = service_.GoPlay(dir_ / "long.wav", 50, stop.get_token());
  stopper.join();
  EXPECT_FALSE(r.failed());
  const auto left = playedLeft();
  const auto played = static_cast<std::uintmax_t>(std::count_if(left.begin(), left.end(), sound));
  EXPECT_LT(played, framesAtStop + kRate / 2) << "played on after the stop";
}

TEST_F(PlayTest, SpeaksAText) {
  const SoundResult r = service_.GoSpeak("Tak.", 30);
  EXPECT_TRUE(r.done()) << r.message;
  EXPECT_EQ(tTTS2MP3::Volume(), both(19500));
}

}  // namespace
}  // namespace pelorin::voice
