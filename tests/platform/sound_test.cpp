// Sound stand-ins: reading sound files of any common WAV form, and the lower priority of
// background work.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio_output.h"
#include "platform/thread_priority.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

// A canonical 44-byte-head WAV of the given form with `frames` frames of `value` per sample.
void writeWav(const std::filesystem::path& p, int rate, int channels, int bits, int frames, int value) {
  // Appends the low n bytes of v, least significant first, as WAV stores its numbers; v = 16 with
  // n = 4 gives the bytes 16, 0, 0, 0.
  auto le = [](std::string& s, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4.
  const int block = channels * bits / 8;
  // Size of the sample data: 100 frames of 16-bit stereo take 100 * 4 = 400 bytes.
  const auto data = static_cast<std::uint32_t>(frames * block);
  std::string f = "RIFF";
  // The RIFF size counts everything after this field: the remaining 36 bytes of head plus the
  // data.
  le(f, 36 + data, 4);
  f += "WAVEfmt ";
  le(f, 16, 4);
  // Format tag 1 is plain PCM, so the samples follow with no compression.
  le(f, 1, 2);
  le(f, static_cast<std::uint32_t>(channels), 2);
  le(f, static_cast<std::uint32_t>(rate), 4);
  le(f, static_cast<std::uint32_t>(rate * block), 4);
  le(f, static_cast<std::uint32_t>(block), 2);
  le(f, static_cast<std::uint32_t>(bits), 2);
  f += "data";
  le(f, data, 4);
  // Every sample of every channel gets the same value in bits / 8 bytes; for 8-bit only the byte
  // 0xC0 is written.
  for (int i = 0; i < frames * channels; ++i) le(f, static_cast<std::uint32_t>(value), bits / 8);
  std::ofstream(p, std::ios::binary) << f;
}

TEST(OpenSoundFile, ReadsWavFormsAsSixteenBitSamples) {
  struct Case {
    const char* name;
    int rate, channels, bits, value;
    int expectedChannels;
    std::int16_t expectedSample;
  };
  const Case cases[] = {
      {"16-bit mono", 22050, 1, 16, 1000, 1, 1000},
      {"16-bit stereo", 44100, 2, 16, 1000, 2, 1000},
      {"8-bit unsigned mono (0xC0 is +0.5)", 8000, 1, 8, 0xC0, 1, 16384},
  };
  test::TempFolder dir;
  for (const auto& c : cases) {
    const auto file = dir.path() / "a.wav";
    writeWav(file, c.rate, c.channels, c.bits, 100, c.value);
    std::string error;
    auto source = audio::openSoundFile(file, error);
    ASSERT_TRUE(source) << c.name << ": " << error;
    EXPECT_EQ(source->sampleRate(), c.rate) << c.name;
    EXPECT_EQ(source->channels(), c.expectedChannels) << c.name;
    std::vector<std::int16_t> all;
    // Room for 7 frames, so the 100 frames come back in 14 full reads and one of 2, testing a
    // short last read; the loop ends when read returns 0.
    std::vector<std::int16_t> block(7 * static_cast<std::size_t>(c.expectedChannels));
    while (const std::size_t n = source->read(block))
      all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(all.size(), 100u * static_cast<std::size_t>(c.expectedChannels)) << c.name;
    // For 8-bit, 0xC0 is 192, less the unsigned offset 128 is 64, and 64 * 256 = 16384.
    EXPECT_EQ(all.empty() ? 0 : all.front(), c.expectedSample) << c.name;
  }
}

// Given a thread id, getpriority on Linux reads that one thread's nice value, not the whole
// process's.
int niceOfThisThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

TEST(ThreadPriority, BackgroundWorkRunsNicerThanItsCaller) {
  const int caller = niceOfThisThread();
  int worker = caller;
  runAtLowerPriority([&] { worker = niceOfThisThread(); });
  // Nice rises by 10 but stops at 19, the highest nice; a caller at 15 gives a worker at 19.
  EXPECT_EQ(worker, std::min(19, caller + 10));
  EXPECT_EQ(niceOfThisThread(), caller);  // the caller (the window thread) keeps its priority
  // An exception thrown by the work reaches the caller.
  EXPECT_THROW(runAtLowerPriority([] { throw std::runtime_error("x"); }), std::runtime_error);
}

}  // namespace
}  // namespace pelorin
