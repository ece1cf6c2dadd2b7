#include "voice/tts_mp3.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/audio_output.h"
#include "platform/blade_encoder.h"
#include "platform/replace_file.h"
#include "platform/shared_library.h"
#include "platform/speech_engine.h"
#include "platform/thread_priority.h"

namespace pelorin::voice {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

fs::path programFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

void putLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void putLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The WAV head the MP3 step expects: RIFF, an 18-byte fmt chunk (PCM, mono, 22,050 Hz, 16 bits,
// cbSize 0), then the data chunk's id and size: 46 bytes in all.
std::array<std::uint8_t, tTTS2MP3::WavHeadLength> wavHead(std::uint32_t dataBytes) {
  std::array<std::uint8_t, tTTS2MP3::WavHeadLength> h{};
  std::memcpy(&h[0], "RIFF", 4);
  putLe32(&h[4], 38 + dataBytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  putLe32(&h[16], 18);
  putLe16(&h[20], 1);                         // PCM
  putLe16(&h[22], 1);                         // mono
  putLe32(&h[24], tTTS2MP3::SampleRate);      // samples per second
  putLe32(&h[28], tTTS2MP3::SampleRate * 2);  // bytes per second
  putLe16(&h[32], 2);                         // block align
  putLe16(&h[34], 16);                        // bits per sample
  putLe16(&h[36], 0);                         // cbSize
  std::memcpy(&h[38], "data", 4);
  putLe32(&h[42], dataBytes);
  return h;
}

std::string decimal(blade::BE_ERR err) { return std::to_string(err); }

// The MP3 encoder library's entry points that a conversion calls.
struct EncoderCalls {
  blade::BEINITSTREAM initStream = nullptr;
  blade::BEENCODECHUNK encodeChunk = nullptr;
  blade::BEDEINITSTREAM deinitStream = nullptr;
  blade::BECLOSESTREAM closeStream = nullptr;
  [[nodiscard]] bool complete() const { return initStream && encodeChunk && deinitStream && closeStream; }
};

EncoderCalls encoderCalls(const SharedLibrary& library) {
  using namespace blade;
  return {library.symbol<BEINITSTREAM>(kInitStream), library.symbol<BEENCODECHUNK>(kEncodeChunk),
          library.symbol<BEDEINITSTREAM>(kDeinitStream), library.symbol<BECLOSESTREAM>(kCloseStream)};
}

// The stored announcements' form: mono MP3 at 128 kbit/s from the synthesis' 22,050 Hz.
blade::BE_CONFIG lameConfig() {
  using namespace blade;
  BE_CONFIG config{};
  config.dwConfig = BE_CONFIG_LAME;
  BE_CONFIG_LHV1& c = config.format.LHV1;
  c.dwStructVersion = 1;
  c.dwStructSize = 329;
  c.dwSampleRate = tTTS2MP3::SampleRate;
  c.dwReSampleRate = tTTS2MP3::SampleRate;
  c.nMode = BE_MP3_MODE_MONO;
  c.dwBitrate = 128;
  c.dwMaxBitrate = 128;
  c.dwMpegVersion = MPEG1;
  c.bCopyright = kTrue;
  c.bOriginal = kTrue;
  c.nQuality = HIGH_QUALITY;
  return config;
}

// An encoder stream as its start gave it: its handle, the samples it takes per chunk and the
// room a chunk's frames need.
struct EncoderStream {
  blade::HBE_STREAM handle = 0;
  std::uint32_t samplesPerChunk = 0;
  std::uint32_t outputSize = 0;
};

// What a failed conversion says: a read of the WAV, or a write of the MP3.
struct ConversionMessages {
  std::string reading;
  std::string writing;
};

// Encodes the samples after the WAV head of `in` (`len` bytes in all) chunk by chunk into `out`,
// then the stream's last frames, and puts the MP3 in place.
SoundResult encodeSamples(const EncoderCalls& calls, const EncoderStream& stream, std::FILE* in,
                          std::uintmax_t len, FileReplacement& out, const ConversionMessages& messages) {
  using namespace blade;
  std::vector<std::uint8_t> output(stream.outputSize);
  std::vector<std::int16_t> input(stream.samplesPerChunk);
  const std::uintmax_t chunkBytes = static_cast<std::uintmax_t>(stream.samplesPerChunk) * 2;
  std::array<std::uint8_t, tTTS2MP3::WavHeadLength> head{};
  if (std::fread(head.data(), 1, head.size(), in) != head.size())
    return SoundResult::failure(messages.reading);
  std::uintmax_t done = tTTS2MP3::WavHeadLength;
  while (done < len) {
    const std::uintmax_t toread = done + chunkBytes < len ? chunkBytes : len - done;
    if (std::fread(input.data(), 1, static_cast<std::size_t>(toread), in) != toread)
      return SoundResult::failure(messages.reading);
    std::uint32_t written = 0;
    // An odd last byte is half a sample: it is read but not encoded.
    if (const BE_ERR err = calls.encodeChunk(stream.handle, static_cast<std::uint32_t>(toread / 2),
                                             input.data(), output.data(), &written);
        err != BE_ERR_SUCCESSFUL) {
      return SoundResult::failure("Error: beEncodeChunk failed (" + decimal(err) + ")");
    }
    if (!out.write(output.data(), std::min<std::size_t>(written, output.size())))
      return SoundResult::failure(messages.writing);
    done += toread;
  }
  std::uint32_t written = 0;
  if (const BE_ERR err = calls.deinitStream(stream.handle, output.data(), &written); err != BE_ERR_SUCCESSFUL)
    return SoundResult::failure("Error: beDeinitStream failed (" + decimal(err) + ")");
  if (!out.write(output.data(), std::min<std::size_t>(written, output.size())) || !out.commit())
    return SoundResult::failure(messages.writing);
  return SoundResult::ok();
}

}  // namespace

tTTS2MP3::tTTS2MP3() : libraryFolder_(programFolder()) {}
tTTS2MP3::tTTS2MP3(fs::path libraryFolder) : libraryFolder_(std::move(libraryFolder)) {}

void tTTS2MP3::SetVolume(std::uint16_t volL, std::uint16_t volR) { audio::setOutputLevel(volL, volR); }

std::uint32_t tTTS2MP3::Volume() { return audio::outputLevel(); }

std::uint16_t tTTS2MP3::LevelOfPercent(int volume) {
  // A stored combo index the combo lacks gives -10 %, which in 16 bits would wrap to full volume.
  return static_cast<std::uint16_t>(std::clamp(volume, 0, 100) * 650);
}

SoundResult tTTS2MP3::GoSpeak(std::string_view txt, int volume, std::stop_token stop) {
  const std::uint16_t level = LevelOfPercent(volume);
  SetVolume(level, level);
  if (std::string why; !audio::outputAvailable(why))
    return SoundResult::skipped("brak wyjścia dźwięku: " + why);
  std::optional<speech::Speech> speech;
  std::string error;
  runAtLowerPriority([&] { speech = speech::synthesizePolish(txt, error); });
  if (!speech) return SoundResult::failure(error);
  auto source = audio::memorySource(std::move(speech->samples), speech->sampleRate);
  const audio::PlayResult played = audio::play(*source, stop);
  if (played.outcome == audio::PlayOutcome::NoOutput)
    return SoundResult::skipped("brak wyjścia dźwięku: " + played.detail);
  return SoundResult::ok();
}

SoundResult tTTS2MP3::GoPlay(const fs::path& sfile, int volume, std::stop_token stop) {
  if (!isFile(sfile)) return SoundResult::skipped("brak pliku " + sfile.string());
  const std::uint16_t level = LevelOfPercent(volume);
  SetVolume(level, level);
  std::string error;
  auto source = audio::openSoundFile(sfile, error);
  if (!source) return SoundResult::failure(sfile.string() + ": " + error);
  const audio::PlayResult played = audio::play(*source, stop);
  if (played.outcome == audio::PlayOutcome::NoOutput)
    return SoundResult::skipped("brak wyjścia dźwięku: " + played.detail);
  return SoundResult::ok();
}

SoundResult tTTS2MP3::EncodeTTS(std::string_view txt, const fs::path& sfout) {
  SoundResult result;
  runAtLowerPriority([&] {
    std::string error;
    auto speech = speech::synthesizePolish(txt, error);
    if (!speech) {
      result = SoundResult::failure(error);
      return;
    }
    if (speech->sampleRate != SampleRate) {
      result = SoundResult::failure("espeak-ng: nieoczekiwana częstotliwość próbkowania " +
                                    std::to_string(speech->sampleRate));
      return;
    }
    const auto dataBytes = static_cast<std::uint32_t>(speech->samples.size() * sizeof(std::int16_t));
    const auto head = wavHead(dataBytes);
    // The samples go out little-endian, as on every machine this runs on.
    static_assert(std::endian::native == std::endian::little);
    FileReplacement out(sfout);
    if (!out.write(head.data(), head.size()) || !out.write(speech->samples.data(), dataBytes) ||
        !out.commit()) {
      result = SoundResult::failure("Błąd zapisu pliku WAV " + sfout.string());
    }
  });
  return result;
}

SoundResult tTTS2MP3::EncodeMP3(const fs::path& sfin, const fs::path& sfout) {
  if (!isFile(sfin)) return SoundResult::skipped();
  SoundResult result;
  runAtLowerPriority([&] {
    using namespace blade;
    const std::string libraryMessage = "Błąd otwarcia biblkioteki DLL " + std::string(EncoderLibraryName);
    const SharedLibrary library(libraryFolder_ / EncoderLibraryName);
    if (!library.loaded()) {
      result = SoundResult::failure(libraryMessage);
      result.detail = library.error();
      return;
    }
    const EncoderCalls calls = encoderCalls(library);
    if (!calls.complete()) {
      result = SoundResult::failure(libraryMessage);
      return;
    }

    FileReplacement out(sfout);
    if (!out.ok()) {
      result = SoundResult::failure("Brak inicjacji pliku MP3 " + sfout.string());
      return;
    }
    const std::string wavMessage = "Błąd otwarcia pliku WAV " + sfin.string();
    File in(std::fopen(sfin.c_str(), "rb"));
    std::error_code ec;
    const std::uintmax_t len = fs::file_size(sfin, ec);
    // A file shorter than its head is no WAV this service wrote: nothing to convert.
    if (!in || ec || len < WavHeadLength) {
      result = SoundResult::failure(wavMessage);
      return;
    }

    BE_CONFIG config = lameConfig();
    EncoderStream stream;
    if (const BE_ERR err =
            calls.initStream(&config, &stream.samplesPerChunk, &stream.outputSize, &stream.handle);
        err != BE_ERR_SUCCESSFUL) {
      result = SoundResult::failure("Error: beInitStream failed (" + decimal(err) + ")");
      return;
    }
    // Closes the encoder stream on every way out.
    struct StreamGuard {
      BECLOSESTREAM close;
      HBE_STREAM stream;
      ~StreamGuard() { close(stream); }
    } guard{calls.closeStream, stream.handle};
    // A stream that takes no samples per chunk would never get through the file, and one without
    // an output buffer has nowhere to put a frame: refuse rather than loop or write through null.
    if (stream.samplesPerChunk == 0 || stream.outputSize == 0) {
      result = SoundResult::failure("Error: beInitStream failed (" + std::to_string(stream.samplesPerChunk) +
                                    " samples, " + std::to_string(stream.outputSize) + " bytes)");
      return;
    }
    result = encodeSamples(calls, stream, in.get(), len, out,
                           {wavMessage, "Brak inicjacji pliku MP3 " + sfout.string()});
  });
  return result;
}

tTTS2MP3& TTS2MP3() {
  static tTTS2MP3 service;
  return service;
}

}  // namespace pelorin::voice
