// Makes the announcement chime, dzwiek/DzwiekZapowiedzi8.mp3: a two-tone "ding-dong" synthesised
// here and encoded through our own encoder library, so the demo and the tests need no sound taken
// from elsewhere.
//
//   make-chime --encoder-folder DIR OUTPUT.mp3

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "voice/tts_mp3.h"

namespace fs = std::filesystem;
using pelorin::voice::tTTS2MP3;

namespace {

// A struck bell-like tone: the fundamental with two softer partials, decaying.
void addTone(std::vector<double>& out, double startSeconds, double frequency, double seconds) {
  const int rate = tTTS2MP3::SampleRate;
  const auto start = static_cast<std::size_t>(startSeconds * rate);
  const auto length = static_cast<std::size_t>(seconds * rate);
  // Extends the buffer with silence so a later tone may start inside an earlier one and outlast
  // it; where tones overlap, their samples add.
  if (out.size() < start + length) out.resize(start + length, 0.0);
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The first 5 ms ramp up linearly to avoid a click. The decay is exp(-6 t / seconds): the 0.9
    // s tone is at e^-3, about 5%, at 0.45 s and at about 0.25% at its end.
    const double attack = std::min(1.0, t / 0.005);
    const double envelope = attack * std::exp(-3.0 * t / seconds * 2.0);
    const double w = 2 * std::numbers::pi * frequency * t;
    out[start + i] += envelope * (std::sin(w) + 0.35 * std::sin(2 * w) + 0.15 * std::sin(3 * w));
  }
}

bool writeWav(const fs::path& path, const std::vector<double>& signal) {
  std::vector<char> bytes;
  auto le = [&bytes](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  // Two bytes per mono 16-bit sample. The RIFF size of 38 + data is the 46-byte head less the 8
  // bytes of "RIFF" and the size field. The fmt chunk is 18 bytes long because it ends with a zero
  // extra-size field.
  const auto data = static_cast<std::uint32_t>(signal.size() * 2);
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  le(38 + data, 4);
  for (char c : std::string("WAVEfmt ")) bytes.push_back(c);
  le(18, 4);
  le(1, 2);
  le(1, 2);
  le(tTTS2MP3::SampleRate, 4);
  le(tTTS2MP3::SampleRate * 2, 4);
  le(2, 2);
  le(16, 2);
  le(0, 2);
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  le(data, 4);
  for (double s : signal) {
    // Partials sum to at most 1.5 per tone, or about 3 where both tones overlap; scaling by 0.45
    // keeps sums up to about 2.2 unclipped.
    const double clipped = std::max(-1.0, std::min(1.0, s * 0.45));
    // Going through int16 to uint16 stores negative samples as two's complement, so le writes
    // their low two bytes correctly.
    le(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 32767))), 2);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly three arguments are accepted, with the flag first.
  if (argc != 4 || std::string(argv[1]) != "--encoder-folder") {
    std::fprintf(stderr, "usage: make-chime --encoder-folder DIR OUTPUT.mp3\n");
    return 2;
  }
  const fs::path output = argv[3];
  std::error_code ec;
  // A failure to create the folder is ignored here and surfaces as the WAV write failing.
  if (!output.parent_path().empty()) fs::create_directories(output.parent_path(), ec);

  std::vector<double> signal;
  addTone(signal, 0.0, 784.0, 0.9);   // G5
  addTone(signal, 0.45, 622.3, 1.3);  // D#5
  // 0.2 s of silence follows the second tone, which ends at 0.45 + 1.3 = 1.75 s, so the chime
  // lasts about 1.95 s.
  signal.resize(signal.size() + tTTS2MP3::SampleRate / 5, 0.0);

  const fs::path wav = output.string() + ".wav";
  if (!writeWav(wav, signal)) {
    std::fprintf(stderr, "make-chime: cannot write %s\n", wav.c_str());
    return 1;
  }
  const auto result = tTTS2MP3(argv[2]).EncodeMP3(wav, output);
  // The intermediate WAV, e.g. "chime.mp3.wav", is removed whether or not encoding succeeded.
  fs::remove(wav, ec);
  if (!result.done()) {
    std::fprintf(stderr, "make-chime: %s\n", result.message.c_str());
    return 1;
  }
  return 0;
}
