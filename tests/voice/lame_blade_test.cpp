// Our encoder library through its exported entry points, as any loader sees it.

#include <gtest/gtest.h>

#include <vector>

#include "platform/blade_encoder.h"
#include "platform/shared_library.h"
#include "voice/tts_mp3.h"

namespace pelorin::blade {
namespace {

// Loads the encoder library from the build's encoder folder under the service's own library name,
// then looks up the five entry points. Members initialize in declaration order, so library_ must
// stay above the symbol lookups.
class LameBlade : public ::testing::Test {
 protected:
  SharedLibrary library_{std::filesystem::path(PELORIN_ENCODER_FOLDER) / voice::tTTS2MP3::EncoderLibraryName};
  BEINITSTREAM init_ = library_.symbol<BEINITSTREAM>(kInitStream);
  BEENCODECHUNK encode_ = library_.symbol<BEENCODECHUNK>(kEncodeChunk);
  BEDEINITSTREAM deinit_ = library_.symbol<BEDEINITSTREAM>(kDeinitStream);
  BECLOSESTREAM close_ = library_.symbol<BECLOSESTREAM>(kCloseStream);
  BEVERSION version_ = library_.symbol<BEVERSION>(kVersion);

  // A mono 22,050 Hz, 128 kbps LAME configuration; the refusal test starts from it and breaks one
  // field at a time.
  static BE_CONFIG monoConfig() {
    BE_CONFIG c{};
    c.dwConfig = BE_CONFIG_LAME;
    c.format.LHV1.dwStructVersion = 1;
    c.format.LHV1.dwStructSize = 329;
    c.format.LHV1.dwSampleRate = 22050;
    c.format.LHV1.nMode = BE_MP3_MODE_MONO;
    c.format.LHV1.dwBitrate = 128;
    c.format.LHV1.nQuality = HIGH_QUALITY;
    return c;
  }
};

TEST_F(LameBlade, ExportsTheFiveEntryPoints) {
  // Asserting the load first stops the test before any null entry point is called.
  ASSERT_TRUE(library_.loaded()) << library_.error();
  EXPECT_TRUE(init_ && encode_ && deinit_ && close_ && version_);
  BE_VERSION v{};
  version_(&v);
  EXPECT_EQ(v.byMajorVersion, 3);
  EXPECT_NE(v.zHomepage[0], '\0');
}

TEST_F(LameBlade, AStreamReportsItsChunkAndBufferAndRefusesStaleHandles) {
  ASSERT_TRUE(library_.loaded()) << library_.error();
  BE_CONFIG config = monoConfig();
  std::uint32_t samples = 0;
  std::uint32_t size = 0;
  HBE_STREAM stream = 0;
  // The stream handle is written by init; samples and size then fix the input and output buffer
  // sizes used below.
  ASSERT_EQ(init_(&config, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(samples, 576u);  // one MPEG-2 Layer III frame, mono
  EXPECT_GE(size, 7200u);
  // The same output buffer serves both the chunk and the flush; the flush must still write at
  // least one byte.
  std::vector<std::int16_t> in(samples, 100);
  std::vector<std::uint8_t> out(size);
  std::uint32_t written = 0;
  EXPECT_EQ(encode_(stream, samples, in.data(), out.data(), &written), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(deinit_(stream, out.data(), &written), BE_ERR_SUCCESSFUL);
  EXPECT_GT(written, 0u);
  EXPECT_EQ(close_(stream), BE_ERR_SUCCESSFUL);
  // The handle is gone: every entry point refuses it rather than touching freed memory.
  EXPECT_EQ(encode_(stream, samples, in.data(), out.data(), &written), BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(deinit_(stream, out.data(), &written), BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(close_(stream), BE_ERR_INVALID_HANDLE);
  // Handle 0 is refused as well, not only a handle that was closed.
  EXPECT_EQ(close_(0), BE_ERR_INVALID_HANDLE);
}

TEST_F(LameBlade, RefusesBlocksItCannotServe) {
  ASSERT_TRUE(library_.loaded()) << library_.error();
  std::uint32_t samples = 0;
  std::uint32_t size = 0;
  HBE_STREAM stream = 0;
  BE_CONFIG notLame = monoConfig();
  notLame.dwConfig = 0;
  // A wrong config kind is refused as a format error, while a zero sample rate and a null config
  // are refused as parameter errors.
  EXPECT_EQ(init_(&notLame, &samples, &size, &stream), BE_ERR_INVALID_FORMAT);
  BE_CONFIG noRate = monoConfig();
  noRate.format.LHV1.dwSampleRate = 0;
  EXPECT_EQ(init_(&noRate, &samples, &size, &stream), BE_ERR_INVALID_FORMAT_PARAMETERS);
  EXPECT_EQ(init_(nullptr, &samples, &size, &stream), BE_ERR_INVALID_FORMAT_PARAMETERS);
}

}  // namespace
}  // namespace pelorin::blade
