// A computer without sound output: playing and speaking are skipped at once, never block.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/temp_folder.h"
#include "voice/tts_mp3.h"
#include "voice/wav_fixture.h"

namespace pelorin::voice {
namespace {

TEST(NoSoundOutput, PlayingAndSpeakingAreSkipped) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  test::TempFolder dir;
  test::writeWav46(dir / "a.wav", test::sampleBytes(test::tone(22050 * 10)));
  tTTS2MP3 service;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(service.GoPlay(dir / "a.wav", 50).status, SoundResult::Status::Skipped);
    EXPECT_EQ(service.GoSpeak("Tak.", 50).status, SoundResult::Status::Skipped);
  }
  // Ten seconds of sound, twice: none of it waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace pelorin::voice
