// playback_latency: how soon the first sample of an announcement reaches the sound output after
// the speak timer's tick, and how soon GoPlay returns after the file's end. SDL's disk output
// writes into a FIFO that this program reads, so the arrival of the first bytes is seen as it
// happens.
//
//   playback_latency [ROUNDS=10]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "platform/queued_handover.h"
#include "station/announcements.h"
#include "support/temp_folder.h"
#include "voice/tts_mp3.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using Steady = steady_clock;

namespace {

void writeToneWav(const fs::path& p, int samples) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i)
    pcm[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i % 50) * 400 - 10000);
  auto le32 = [](std::uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  const auto size = static_cast<std::uint32_t>(pcm.size() * 2);
  std::string head = "RIFF" + le32(38 + size) + "WAVEfmt " + le32(18);
  head += std::string("\x01\x00\x01\x00", 4) + le32(22050) + le32(44100) +
          std::string("\x02\x00\x10\x00\x00\x00", 6);
  head += "data" + le32(size);
  std::ofstream out(p, std::ios::binary);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(size));
}

double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const pelorin::test::TempFolder folder;
  const fs::path& dir = folder.path();
  const fs::path fifo = dir / "out.fifo";
  ::mkfifo(fifo.c_str(), 0600);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
  const fs::path wav = dir / "run.wav";
  constexpr double kSeconds = 1.0;
  writeToneWav(wav, static_cast<int>(22050 * kSeconds));

  // Reads whatever the output writes; notes the first byte after each arm().
  std::atomic<bool> done = false;
  std::atomic<Steady::rep> firstByte = 0;
  std::thread reader([&] {
    std::vector<char> buf(65536);
    while (!done) {
      const int fd = ::open(fifo.c_str(), O_RDONLY);
      if (fd < 0) break;
      for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0) break;
        Steady::rep expected = 0;
        firstByte.compare_exchange_strong(expected, Steady::now().time_since_epoch().count());
      }
      ::close(fd);
    }
  });

  pelorin::ManualClock clock(pelorin::fromCivil(2016, 5, 12, 7, 59));
  pelorin::AppSettings settings;
  settings.cbOdtwarzajDzwiek = false;
  pelorin::TodaySchedules schedules;
  auto rozklad = std::make_unique<pelorin::sRozklad>();
  rozklad->relacjacount = 1;
  rozklad->slot(1).playsound = true;
  rozklad->slot(1).pathsound.assign(wav.string());
  pelorin::QueuedHandover handover;
  std::vector<double> firstSample, overrun;
  Steady::time_point playEnded;
  pelorin::Announcements::Seams seams;
  seams.playFile = [&](const fs::path& f, int v, std::stop_token s) {
    const auto r = pelorin::voice::TTS2MP3().GoPlay(f, v, s);
    playEnded = Steady::now();
    return r;
  };
  pelorin::Announcements road(clock, settings, schedules, *rozklad, handover, std::move(seams));

  for (int i = 0; i < rounds; ++i) {
    road.Play().count = 1;
    road.Play().playlist[0] = 1;
    firstByte = 0;
    const auto tick = Steady::now();
    road.TimerSpeakTimer();
    while (road.Play().playing) {
      handover.runPending();
      std::this_thread::sleep_for(1ms);
    }
    const Steady::time_point first{Steady::duration(firstByte.load())};
    firstSample.push_back(duration<double, std::milli>(first - tick).count());
    // The file's end: its length after its first sample reached the output.
    overrun.push_back(duration<double, std::milli>(playEnded - first).count() - kSeconds * 1000);
  }
  done = true;
  road.Stop();
  {
    // Unblock the reader if it waits for a writer.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  reader.join();
  std::printf("%d rounds of a %.1f s file\n", rounds, kSeconds);
  std::printf("first sample after the speak tick, ms: median %.1f  max %.1f\n", pct(firstSample, 0.5),
              pct(firstSample, 1.0));
  std::printf("GoPlay returns after the file's end, ms: median %.1f  max %.1f\n", pct(overrun, 0.5),
              pct(overrun, 1.0));
  return 0;
}
