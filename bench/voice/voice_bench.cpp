// One run's announcement files: the sentence spoken into a WAV file, then converted to MP3, as
// the dispatcher makes them for each run. Reports the spoken length so the sentence's length can
// be checked (about 12 seconds).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio_output.h"
#include "support/temp_folder.h"
#include "voice/announcement_text.h"
#include "voice/tts_mp3.h"

namespace fs = std::filesystem;
using namespace pelorin::voice;

namespace {

const std::string& sentence() {
  static const std::string text = *PrepareZapowiedz(
      {"3", "21:47", "Zakopane", "Nowy Targ, Rabka-Zdrój, Myślenice", "Kraków", "Pospieszny"});
  return text;
}

const fs::path& scratch() {
  static const pelorin::test::TempFolder folder;
  return folder.path();
}

void BM_OneRunsFiles(benchmark::State& state) {
  tTTS2MP3 service(PELORIN_ENCODER_FOLDER);
  const fs::path wav = scratch() / "007_P02_G21-47.wav";
  const fs::path mp3 = scratch() / "007_P02_G21-47.mp3";
  for (auto _ : state) {
    if (!service.EncodeTTS(sentence(), wav).done() || !service.EncodeMP3(wav, mp3).done()) {
      state.SkipWithError("making the files failed");
      break;
    }
  }
  const auto bytes = fs::exists(wav) ? fs::file_size(wav) : 0;
  state.counters["spoken_s"] =
      static_cast<double>(bytes > 46 ? bytes - 46 : 0) / (2.0 * tTTS2MP3::SampleRate);
}
BENCHMARK(BM_OneRunsFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EncodeTTS(benchmark::State& state) {
  tTTS2MP3 service(PELORIN_ENCODER_FOLDER);
  const fs::path wav = scratch() / "tts.wav";
  for (auto _ : state) benchmark::DoNotOptimize(service.EncodeTTS(sentence(), wav));
}
BENCHMARK(BM_EncodeTTS)->Unit(benchmark::kMillisecond);

void BM_EncodeMP3(benchmark::State& state) {
  tTTS2MP3 service(PELORIN_ENCODER_FOLDER);
  const fs::path wav = scratch() / "mp3src.wav";
  const fs::path mp3 = scratch() / "mp3src.mp3";
  (void)service.EncodeTTS(sentence(), wav);
  for (auto _ : state) benchmark::DoNotOptimize(service.EncodeMP3(wav, mp3));
}
BENCHMARK(BM_EncodeMP3)->Unit(benchmark::kMillisecond);

// Playing half a second of sound on SDL's output (the dummy one unless SDL_AUDIODRIVER says
// otherwise): how much longer GoPlay takes than the sound it plays (opening, the device's last
// buffer and closing together). An MP3 is a little longer than its WAV: the encoder's delay and
// the padding of its last frame are played too, and counted as sound here.
double soundSeconds(const fs::path& file) {
  std::string error;
  auto source = pelorin::audio::openSoundFile(file, error);
  if (!source) return 0;
  std::vector<std::int16_t> block(4096);
  std::size_t samples = 0;
  while (const std::size_t n = source->read(block)) samples += n;
  return static_cast<double>(samples) / source->channels() / source->sampleRate();
}

void BM_GoPlayOverrun(benchmark::State& state) {
  tTTS2MP3 service(PELORIN_ENCODER_FOLDER);
  const fs::path wav = scratch() / "half.wav";
  const fs::path mp3 = scratch() / "half.mp3";
  {
    // The service's own WAV form, cut to 0.5 s of silence (11,025 samples after the head).
    (void)service.EncodeTTS("", wav);
    std::fstream f(wav, std::ios::in | std::ios::out | std::ios::binary);
    const std::uint32_t data = 22050;
    const std::uint32_t riff = 38 + data;
    f.seekp(4);
    f.write(reinterpret_cast<const char*>(&riff), 4);
    f.seekp(42);
    f.write(reinterpret_cast<const char*>(&data), 4);
    f.close();
    fs::resize_file(wav, 46 + data);
  }
  (void)service.EncodeMP3(wav, mp3);
  const fs::path& file = state.range(0) == 0 ? wav : mp3;
  const double soundMs = soundSeconds(file) * 1000.0;
  double overrunMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(service.GoPlay(file, 50));
    overrunMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() - soundMs;
  }
  state.counters["sound_ms"] = soundMs;
  state.counters["overrun_ms"] = overrunMs / static_cast<double>(state.iterations());
  state.SetLabel(state.range(0) == 0 ? "wav" : "mp3");
}
BENCHMARK(BM_GoPlayOverrun)->Arg(0)->Arg(1)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
