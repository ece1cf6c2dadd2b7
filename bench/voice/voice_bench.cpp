// One run's announcement files: the sentence spoken into a WAV file, then converted to MP3, as
// the dispatcher makes them for each run. Reports the spoken length so the sentence's length can
// be checked (about 12 seconds).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

fs::path scratch() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "pelorin-bench-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  return dir;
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(scratch(), ec);
  return 0;
}
