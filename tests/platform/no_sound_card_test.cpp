// A computer whose sound library finds no sound card: playing says why once, through its result,
// and the library's own lines do not reach stderr.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio_output.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

// What the calls in `run` write to stderr.
std::string stderrOf(const test::TempFolder& dir, const std::function<void()>& run) {
  const std::string path = (dir.path() / "stderr.txt").string();
  std::fflush(stderr);
  const int saved = ::dup(2);
  std::FILE* file = std::fopen(path.c_str(), "w");
  ::dup2(::fileno(file), 2);
  run();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(NoSoundCard, PlayingSaysWhyInItsResultAndTheLibraryStaysQuiet) {
  const test::TempFolder dir;
  // The sound library reads an empty configuration: no card, no default output, on any computer.
  const std::string config = (dir.path() / "asound.conf").string();
  std::ofstream(config).flush();
  ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);

  std::vector<audio::PlayResult> results;
  const std::string printed = stderrOf(dir, [&] {
    for (int i = 0; i < 2; ++i) {
      auto tone = audio::memorySource(std::vector<std::int16_t>(22050, 1000), 22050);
      results.push_back(audio::play(*tone));
    }
  });
  for (const audio::PlayResult& r : results) {
    EXPECT_EQ(r.outcome, audio::PlayOutcome::NoOutput);
    EXPECT_FALSE(r.detail.empty());
  }
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace pelorin
