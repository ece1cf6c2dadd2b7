// Rendering text to WAV and converting WAV to MP3.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/audio_output.h"
#include "support/temp_folder.h"
#include "voice/tts_mp3.h"
#include "voice/wav_fixture.h"

namespace pelorin::voice {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::sampleBytes;
using test::TempFolder;
using test::tone;
using test::writeWav46;
using Bytes = std::vector<std::uint8_t>;

// File names in a folder, sorted, so tests can assert that no temporary file was left beside the
// expected ones.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  return files;
}

void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string readText(const fs::path& p) {
  const Bytes b = readBytes(p);
  return {b.begin(), b.end()};
}

TEST(EncodeTTS, WritesTheFortySixByteHeadAndTheSpokenSamples) {
  TempFolder dir;
  const fs::path wav = dir / "a.wav";
  // The older content is longer than nothing and not a WAV, so a header check at the start proves
  // the file was replaced rather than appended to.
  writeText(wav, "an older file that must be replaced");
  tTTS2MP3 service(PELORIN_ENCODER_FOLDER);

  ASSERT_TRUE(
      service.EncodeTTS("Stanowisko trzecie. Planowany odjazd o godzinie siódmej zero pięć.", wav).done());

  const Bytes file = readBytes(wav);
  ASSERT_GT(file.size(), 46u + 22050u);  // well over half a second of speech
  // RIFF size is the file length minus its first 8 bytes, i.e. data + 46 - 8 = data + 38. The
  // fourth byte of both sizes is expected to be 0, which holds only below 16 MiB.
  const std::uint32_t data = static_cast<std::uint32_t>(file.size() - 46);
  const std::uint32_t riff = data + 38;
  const Bytes expected = {'R',
                          'I',
                          'F',
                          'F',
                          static_cast<std::uint8_t>(riff),
                          static_cast<std::uint8_t>(riff >> 8),
                          static_cast<std::uint8_t>(riff >> 16),
                          0,
                          'W',
                          'A',
                          'V',
                          'E',
                          'f',
                          'm',
                          't',
                          ' ',
                          18,
                          0,
                          0,
                          0,  // fmt chunk of 18 bytes
                          1,
                          0,
                          1,
                          0,  // PCM, mono
                          0x22,
                          0x56,
                          0,
                          0,  // 22,050 Hz
                          0x44,
                          0xAC,
                          0,
                          0,  // 44,100 bytes per second
                          2,
                          0,
                          16,
                          0,  // block align 2, 16 bits
                          0,
                          0,  // cbSize
                          'd',
                          'a',
                          't',
                          'a',
                          static_cast<std::uint8_t>(data),
                          static_cast<std::uint8_t>(data >> 8),
                          static_cast<std::uint8_t>(data >> 16),
                          0};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 46), expected);
  // An even data length means whole 16-bit samples.
  EXPECT_EQ(data % 2, 0u);
  EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"a.wav"});
}

TEST(EncodeTTS, AMissingFolderIsAFailureWithItsPath) {
  TempFolder dir;
  const fs::path wav = dir / "wav" / "a.wav";
  // The missing "wav" folder is not created, so writing fails and the message carries the full
  // path.
  const SoundResult r = tTTS2MP3(PELORIN_ENCODER_FOLDER).EncodeTTS("Tak.", wav);
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.message, "Błąd zapisu pliku WAV " + wav.string());
}

TEST(EncodeTTS, CallersAtOnceEachGetTheirOwnSpeech) {
  // The engine's noise makes no two renderings byte-equal, but speech that leaked from one
  // caller into the other would change both lengths by far more than a few percent.
  TempFolder dir;
  tTTS2MP3 service(PELORIN_ENCODER_FOLDER);
  const std::string texts[2] = {"Stanowisko pierwsze.", "Planowany odjazd o godzinie dwudziestej trzeciej."};
  auto name = [](const char* kind, int i) { return kind + std::to_string(i) + ".wav"; };
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(service.EncodeTTS(texts[i], dir / name("alone", i)).done());
  {
    // The jthreads join when the block ends, so both files are complete before their sizes are
    // read.
    std::vector<std::jthread> callers;
    for (int i = 0; i < 2; ++i) {
      callers.emplace_back(
          [&, i] { EXPECT_TRUE(service.EncodeTTS(texts[i], dir / name("together", i)).done()); });
    }
  }
  for (int i = 0; i < 2; ++i) {
    const auto alone = static_cast<double>(fs::file_size(dir / name("alone", i)));
    const auto together = static_cast<double>(fs::file_size(dir / name("together", i)));
    EXPECT_NEAR(together / alone, 1.0, 0.05) << texts[i];
  }
}

// One MPEG audio frame header, as the MP3 file must carry it.
struct FrameHeader {
  int version;  // 2: MPEG-2
  int layer;    // 3
  bool crc;
  int bitrateKbps;
  int sampleRate;
  bool padding;
  bool mono;
  bool copyright;
  bool original;
  // Frame length in bytes, derived from bitrate, sample rate and padding by parseFrame.
  int length;  // bytes
};

FrameHeader parseFrame(const std::uint8_t* h) {
  static const int kMpeg2Layer3Kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  static const int kMpeg2Rates[4] = {22050, 24000, 16000, 0};
  FrameHeader f{};
  // Version is 2 only when the two version bits are 10 (MPEG-2) and 0 otherwise. The layer bits
  // count down, so 01 gives layer 3. A clear protection bit means a CRC follows.
  f.version = ((h[1] >> 3) & 3) == 2 ? 2 : 0;
  f.layer = 4 - ((h[1] >> 1) & 3);
  f.crc = (h[1] & 1) == 0;
  f.bitrateKbps = kMpeg2Layer3Kbps[h[2] >> 4];
  f.sampleRate = kMpeg2Rates[(h[2] >> 2) & 3];
  f.padding = (h[2] >> 1) & 1;
  f.mono = (h[3] >> 6) == 3;
  f.copyright = (h[3] >> 3) & 1;
  f.original = (h[3] >> 2) & 1;
  // 72 is 576 samples per frame divided by 8 bits. At 128 kbps and 22,050 Hz: 72*128000/22050 =
  // 417, or 418 when padded. A reserved rate index gives length 0, which ends the walk below.
  f.length = f.sampleRate > 0 ? 72 * f.bitrateKbps * 1000 / f.sampleRate + (f.padding ? 1 : 0) : 0;
  return f;
}

TEST(EncodeMP3, ConstantRateMonoFramesThatDecodeToTheWavsLength) {
  TempFolder dir;
  const int samples = 22050;
  writeWav46(dir / "a.wav", sampleBytes(tone(samples)));
  tTTS2MP3 service(PELORIN_ENCODER_FOLDER);

  const SoundResult r = service.EncodeMP3(dir / "a.wav", dir / "a.mp3");
  ASSERT_TRUE(r.done()) << r.message;

  const Bytes mp3 = readBytes(dir / "a.mp3");
  ASSERT_GE(mp3.size(), 4u);
  // The file must start with a frame, not an ID3 tag.
  EXPECT_NE(std::string(mp3.begin(), mp3.begin() + 3), "ID3");
  // Every byte belongs to a frame of the same kind; the first one carries audio, no Xing/Info tag.
  std::size_t at = 0;
  int frames = 0;
  while (at + 4 <= mp3.size()) {
    ASSERT_EQ(mp3[at], 0xFF) << "frame " << frames;
    // The first 11 bits of every frame header must be set, as MPEG sync requires.
    ASSERT_EQ(mp3[at + 1] & 0xE0, 0xE0) << "frame " << frames;
    const FrameHeader f = parseFrame(&mp3[at]);
    SCOPED_TRACE("frame " + std::to_string(frames));
    EXPECT_EQ(f.version, 2);
    EXPECT_EQ(f.layer, 3);
    EXPECT_FALSE(f.crc);
    EXPECT_EQ(f.bitrateKbps, 128);
    EXPECT_EQ(f.sampleRate, 22050);
    EXPECT_TRUE(f.mono);
    EXPECT_TRUE(f.copyright);
    EXPECT_TRUE(f.original);
    if (frames == 0) {
      const std::string body(mp3.begin() + 4, mp3.begin() + std::min<std::size_t>(mp3.size(), 4 + 40));
      EXPECT_EQ(body.find("Xing"), std::string::npos);
      EXPECT_EQ(body.find("Info"), std::string::npos);
    }
    at += static_cast<std::size_t>(f.length);
    ++frames;
    // Length 0 would loop forever at the same offset; stopping on the first failure avoids a
    // cascade of errors from a misaligned offset.
    if (f.length == 0 || HasFailure()) break;
  }
  // Frames must tile the file exactly, with no trailing bytes.
  EXPECT_EQ(at, mp3.size());

  std::string error;
  auto decoded = audio::openSoundFile(dir / "a.mp3", error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->sampleRate(), 22050);
  EXPECT_EQ(decoded->channels(), 1);
  std::vector<std::int16_t> buffer(4096);
  std::size_t total = 0;
  while (const std::size_t n = decoded->read(buffer)) total += n;
  // The encoder adds its delay and pads the last frame; nothing is lost.
  EXPECT_GE(total, static_cast<std::size_t>(samples));
  EXPECT_LE(total, static_cast<std::size_t>(samples) + 3 * 576);
  // Each mono MPEG-2 Layer III frame decodes to 576 samples. 22,050 samples need at least 39
  // frames (22,464 samples), and the bound above allows at most three extra frames.
  EXPECT_EQ(total, static_cast<std::size_t>(frames) * 576);
}

// The fake encoder (tests/voice/fake_blade) writes, per chunk, 'C', its sample count and its
// first and last sample, and "END" for the flush: 8 samples (16 bytes) per chunk.
Bytes chunk(int count, int first, int last) {
  // Samples are stored little-endian with the high byte 0. That holds only for the counting
  // samples 1..20 used below.
  return {'C', static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(first),
          0,   static_cast<std::uint8_t>(last),  0};
}

TEST(EncodeMP3, CutsTheDataIntoChunksAsTheEncoderAsks) {
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    all.insert(all.end(), {'E', 'N', 'D'});
    return all;
  };
  struct Case {
    const char* name;
    std::size_t dataBytes;
    Bytes expected;
  };
  // 32 bytes are 16 samples, or two full chunks of 8. 20 bytes are 10 samples, split 8 then 2. A
  // 21st byte is not a whole sample and is dropped. 0 bytes gives the flush alone.
  const Case cases[] = {
      {"exact multiple: equal chunks", 32, join({chunk(8, 1, 8), chunk(8, 9, 16)})},
      {"short last chunk", 20, join({chunk(8, 1, 8), chunk(2, 9, 10)})},
      {"odd byte left unencoded", 21, join({chunk(8, 1, 8), chunk(2, 9, 10)})},
      {"under one chunk", 6, join({chunk(3, 1, 3)})},
      {"head only: just the flush", 0, join({})},
  };
  TempFolder dir;
  tTTS2MP3 service(PELORIN_FAKE_ENCODER_FOLDER);
  std::vector<std::int16_t> counting(20);
  // Samples count from 1, so each chunk's first and last values show exactly where it was cut.
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::int16_t>(i + 1);
  const Bytes allBytes = sampleBytes(counting);
  for (const auto& c : cases) {
    writeWav46(dir / "a.wav",
               Bytes(allBytes.begin(), allBytes.begin() + static_cast<std::ptrdiff_t>(c.dataBytes)));
    const SoundResult r = service.EncodeMP3(dir / "a.wav", dir / "a.mp3");
    EXPECT_TRUE(r.done()) << c.name << ": " << r.message;
    EXPECT_EQ(readBytes(dir / "a.mp3"), c.expected) << c.name;
  }
}

TEST(EncodeMP3, AFailedConversionKeepsTheOldFileAndLeavesNothingElse) {
  struct Case {
    const char* name;
    const char* failAt;    // FAKE_BLADE_FAIL
    const char* library;   // folder of the encoder library
    std::size_t wavBytes;  // whole file, head included
    std::string message;   // with the WAV's or library's name appended below
  };
  const std::string wavMessage = "Błąd otwarcia pliku WAV ";
  const Case cases[] = {
      {"library missing", "", "", 46 + 32, "Błąd otwarcia biblkioteki DLL liblame_blade.so"},
      {"init fails", "init", PELORIN_FAKE_ENCODER_FOLDER, 46 + 32, "Error: beInitStream failed (7)"},
      {"no samples per chunk (would never end)", "nochunk", PELORIN_FAKE_ENCODER_FOLDER, 46 + 32,
       "Error: beInitStream failed (0 samples, 64 bytes)"},
      {"chunk fails", "chunk", PELORIN_FAKE_ENCODER_FOLDER, 46 + 32, "Error: beEncodeChunk failed (7)"},
      {"flush fails", "deinit", PELORIN_FAKE_ENCODER_FOLDER, 46 + 32, "Error: beDeinitStream failed (7)"},
      {"WAV shorter than its head", "", PELORIN_FAKE_ENCODER_FOLDER, 45, wavMessage},
      {"empty WAV", "", PELORIN_FAKE_ENCODER_FOLDER, 0, wavMessage},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    const fs::path emptyFolder = dir / "nolib";
    fs::create_directory(emptyFolder);
    const fs::path wav = dir / "a.wav";
    writeWav46(wav, Bytes(32, 1));
    // 46+32 keeps the whole file, 45 cuts into the head, and 0 empties it.
    fs::resize_file(wav, c.wavBytes);
    writeText(dir / "a.mp3", "the good old announcement");
    ::setenv("FAKE_BLADE_FAIL", c.failAt, 1);
    const SoundResult r =
        tTTS2MP3(*c.library ? fs::path(c.library) : emptyFolder).EncodeMP3(wav, dir / "a.mp3");
    ::unsetenv("FAKE_BLADE_FAIL");
    EXPECT_TRUE(r.failed()) << c.name;
    // The WAV cases expect the WAV path appended to their message; the other cases compare the
    // message as given.
    EXPECT_EQ(r.message, c.message == wavMessage ? wavMessage + wav.string() : c.message) << c.name;
    EXPECT_EQ(readText(dir / "a.mp3"), "the good old announcement") << c.name;
    // Only the three starting entries may remain: no partial MP3 or temporary file.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<fs::path>{"a.mp3", "a.wav", "nolib"})) << c.name;
  }
}

TEST(EncodeMP3, MissingInputOrOutputFolder) {
  TempFolder dir;
  tTTS2MP3 service(PELORIN_FAKE_ENCODER_FOLDER);
  // A missing WAV is skipped silently and makes no file.
  const SoundResult missing = service.EncodeMP3(dir / "none.wav", dir / "a.mp3");
  EXPECT_EQ(missing.status, SoundResult::Status::Skipped);
  EXPECT_TRUE(missing.message.empty());
  EXPECT_FALSE(fs::exists(dir / "a.mp3"));

  writeWav46(dir / "a.wav", Bytes(32, 1));
  const SoundResult noFolder = service.EncodeMP3(dir / "a.wav", dir / "mp3" / "a.mp3");
  EXPECT_TRUE(noFolder.failed());
  // A missing output folder is a failure naming the MP3 path.
  EXPECT_EQ(noFolder.message, "Brak inicjacji pliku MP3 " + (dir / "mp3" / "a.mp3").string());
}

TEST(EncodeMP3, RelativePathsResolveAgainstTheWorkingFolder) {
  TempFolder dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  fs::create_directories("wav");
  fs::create_directories("mp3");
  writeWav46("wav/a.wav", sampleBytes(tone(2000)));
  const SoundResult r = tTTS2MP3(PELORIN_ENCODER_FOLDER).EncodeMP3("wav/a.wav", "mp3/a.mp3");
  // The working folder is restored right after the call, before the temporary folder it points
  // into is removed.
  fs::current_path(before);
  EXPECT_TRUE(r.done()) << r.message;
  EXPECT_GT(fs::file_size(dir / "mp3" / "a.mp3"), 0u);
  // The MP3 folder holds only the result: no temporary file was left next to it.
  EXPECT_EQ(filesIn(dir / "mp3"), std::vector<fs::path>{"a.mp3"});
}

}  // namespace
}  // namespace pelorin::voice
