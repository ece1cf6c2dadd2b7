// The player thread with the real sound service on SDL's dummy output (real-time pace): the
// chime before each run's file, files that cannot be played skipped, and a stop mid-file.

#include "voice/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

#include "platform/handover.h"
#include "support/temp_folder.h"
#include "voice/wav_fixture.h"

namespace pelorin::voice {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// SetUpTestSuite runs before any fixture is built, so the driver choice is in place when service_
// is constructed.
class PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }

  void SetUp() override {
    test::writeWav46(dir_ / "chime.wav", test::sampleBytes(test::tone(1102)));  // 50 ms
    test::writeWav46(dir_ / "run.wav", test::sampleBytes(test::tone(2205)));    // 100 ms
    // Twenty seconds at 22,050 Hz gives the stop test a file long enough to interrupt. broken.mp3
    // holds text, so it cannot be decoded.
    test::writeWav46(dir_ / "long.wav", test::sampleBytes(test::tone(22050 * 20)));
    std::ofstream(dir_ / "broken.mp3") << "not a sound at all";
  }

  // Logs each file the player hands over, with "!" when GoPlay did not report done. The mutex is
  // there because the log is written from the player's side while the test reads it.
  PlayFile recording() {
    return [this](const fs::path& f, int v, std::stop_token stop) {
      SoundResult r = service_.GoPlay(f, v, stop);
      std::lock_guard lock(mutex_);
      played_.push_back(f.filename().string() + (r.done() ? "" : "!"));
      return r;
    };
  }
  // Every item is enabled and numbered from 1. The chime plays at volume 50 and the files at 100.
  PlayerCopy copyOf(std::vector<std::string> files) {
    PlayerCopy c;
    c.chime = true;
    c.chimeFile = dir_ / "chime.wav";
    c.chimeVolume = 50;
    c.volume = 100;
    int pos = 0;
    for (const auto& f : files) c.items.push_back({++pos, true, dir_ / f});
    return c;
  }

  test::TempFolder dir_;
  tTTS2MP3 service_{PELORIN_ENCODER_FOLDER};
  std::mutex mutex_;
  std::vector<std::string> played_;
};

TEST_F(PlayerTest, ChimeThenFileForEveryRunAndUnplayableFilesSkipped) {
  InlineHandover handover;
  TPlayDzwieki player(recording(), handover);
  std::promise<void> ended;
  player.Start(copyOf({"run.wav", "missing.mp3", "broken.mp3", "run.wav"}), [&] { ended.set_value(); });
  ASSERT_EQ(ended.get_future().wait_for(5s), std::future_status::ready);
  // The chime precedes every item, even a missing or broken one. A failed item is marked "!" and
  // the player moves on, and the end callback fires only after the last item.
  EXPECT_EQ(played_, (std::vector<std::string>{"chime.wav", "run.wav", "chime.wav", "missing.mp3!",
                                               "chime.wav", "broken.mp3!", "chime.wav", "run.wav"}));
}

TEST_F(PlayerTest, StopEndsAPlaybackUnderWay) {
  InlineHandover handover;
  std::promise<void> playing;
  TPlayDzwieki player(
      [&, record = recording()](const fs::path& f, int v, std::stop_token stop) {
        // The promise is fulfilled just before long.wav starts, so Stop is sure to land during
        // that file.
        if (f.filename() == "long.wav") playing.set_value();
        return record(f, v, stop);
      },
      handover);
  bool ended = false;
  PlayerCopy copy = copyOf({"long.wav", "run.wav"});
  copy.chime = false;
  player.Start(std::move(copy), [&] { ended = true; });
  ASSERT_EQ(playing.get_future().wait_for(5s), std::future_status::ready);
  const auto start = std::chrono::steady_clock::now();
  // Stop must return within 2 s of a 20 s file. long.wav is logged without "!", so a stopped
  // playback still counts as done. run.wav is never reached.
  player.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(played_, (std::vector<std::string>{"long.wav"}));
  EXPECT_FALSE(ended) << "the program is ending: no hand-back";
}

}  // namespace
}  // namespace pelorin::voice
