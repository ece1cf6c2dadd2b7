// Our MP3 encoder library: the Blade encoder entry points over libmp3lame. The program loads it
// by name from its own folder for each conversion (voice/tts_mp3.cpp), so the encoder stays a
// replaceable file beside the program as it has always been.

#include <lame/lame.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <type_traits>

#include "platform/blade_encoder.h"

using namespace pelorin::blade;

// C linkage and default visibility keep the entry points exported under their plain names even
// when the library is built with hidden symbols.
#define BLADE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct LameDeleter {
  void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

// Owns one LAME encoder; channels and outputSize are fixed at init and then used as the sample
// layout and output limit on each call.
struct Stream {
  std::unique_ptr<lame_global_flags, LameDeleter> gf;
  int channels = 1;
  std::uint32_t outputSize = 0;
};

// Live streams, so a stale or foreign handle is refused instead of followed.
std::mutex gMutex;
// Holds each handle given out by beInitStream and not yet closed; every lookup and change takes
// gMutex.
std::set<Stream*> gStreams;

// The handle is only compared as a pointer value against the set and is not dereferenced here.
Stream* find(HBE_STREAM handle) {
  std::lock_guard lock(gMutex);
  auto* s = reinterpret_cast<Stream*>(handle);
  return gStreams.count(s) != 0 ? s : nullptr;
}

bool on(BOOL32 value) { return value != 0; }

}  // namespace

BLADE_EXPORT BE_ERR beInitStream(BE_CONFIG* config, std::uint32_t* samplesPerChunk,
                                 std::uint32_t* outputBufferSize, HBE_STREAM* stream) {
  if (config == nullptr || samplesPerChunk == nullptr || outputBufferSize == nullptr || stream == nullptr) {
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  }
  // Only the LAME form of the configuration union is read; any other form is refused before
  // anything is allocated.
  if (config->dwConfig != BE_CONFIG_LAME) return BE_ERR_INVALID_FORMAT;
  const BE_CONFIG_LHV1& c = config->format.LHV1;
  if (c.dwStructVersion < 1 || c.dwSampleRate == 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;

  // Owned by unique_ptr until it is registered, so each early return below frees both the Stream
  // and the LAME state.
  auto s = std::make_unique<Stream>();
  s->gf.reset(lame_init());
  if (!s->gf) return BE_ERR_NO_MORE_HANDLES;
  lame_global_flags* gf = s->gf.get();
  // Every mode but mono is encoded with two channels.
  s->channels = c.nMode == BE_MP3_MODE_MONO ? 1 : 2;

  lame_set_num_channels(gf, s->channels);
  lame_set_in_samplerate(gf, static_cast<int>(c.dwSampleRate));
  if (c.dwReSampleRate != 0) lame_set_out_samplerate(gf, static_cast<int>(c.dwReSampleRate));
  switch (c.nMode) {
    case BE_MP3_MODE_MONO:
      lame_set_mode(gf, MONO);
      break;
    case BE_MP3_MODE_JSTEREO:
      lame_set_mode(gf, JOINT_STEREO);
      break;
    case BE_MP3_MODE_DUALCHANNEL:
      lame_set_mode(gf, DUAL_CHANNEL);
      break;
    default:
      lame_set_mode(gf, STEREO);
      break;
  }
  // With VBR the configured bitrate becomes the minimum, and a zero maximum leaves LAME's own
  // limit in place.
  if (on(c.bEnableVBR)) {
    lame_set_VBR(gf, vbr_default);
    lame_set_VBR_q(gf, c.nVBRQuality);
    lame_set_VBR_min_bitrate_kbps(gf, static_cast<int>(c.dwBitrate));
    if (c.dwMaxBitrate != 0) lame_set_VBR_max_bitrate_kbps(gf, static_cast<int>(c.dwMaxBitrate));
  } else {
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, static_cast<int>(c.dwBitrate));
  }
  // The Xing/Info frame is written only when asked for: a constant-rate stream starts with audio.
  lame_set_bWriteVbrTag(gf, on(c.bWriteVBRHeader) ? 1 : 0);
  lame_set_write_id3tag_automatic(gf, 0);
  lame_set_extension(gf, on(c.bPrivate) ? 1 : 0);
  lame_set_error_protection(gf, on(c.bCRC) ? 1 : 0);
  lame_set_copyright(gf, on(c.bCopyright) ? 1 : 0);
  lame_set_original(gf, on(c.bOriginal) ? 1 : 0);
  lame_set_emphasis(gf, static_cast<int>(c.dwEmphasis));
  lame_set_strict_ISO(gf, on(c.bStrictIso) ? 1 : 0);
  if (on(c.bNoRes)) lame_set_disable_reservoir(gf, 1);
  if (c.nQuality <= 9) lame_set_quality(gf, c.nQuality);
  if (lame_init_params(gf) < 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;

  // A chunk is one frame for all channels: a frame of 1152 samples in stereo gives 2304 samples
  // and a buffer of 2304 + 576 + 7200 = 10080 bytes.
  const auto samples = static_cast<std::uint32_t>(lame_get_framesize(gf) * s->channels);
  // LAME's worst case for a buffer of n samples: 1.25 n + 7200 bytes (also covers the flush).
  s->outputSize = samples + samples / 4 + 7200;
  *samplesPerChunk = samples;
  *outputBufferSize = s->outputSize;
  std::lock_guard lock(gMutex);
  Stream* raw = s.release();
  gStreams.insert(raw);
  *stream = reinterpret_cast<HBE_STREAM>(raw);
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beEncodeChunk(HBE_STREAM stream, std::uint32_t samples, const std::int16_t* input,
                                  std::uint8_t* output, std::uint32_t* written) {
  Stream* s = find(stream);
  if (s == nullptr) return BE_ERR_INVALID_HANDLE;
  // A null input is accepted only for an empty chunk.
  if (output == nullptr || written == nullptr || (samples != 0 && input == nullptr)) {
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  }
  *written = 0;
  int n = 0;
  if (s->channels == 1) {
    // With one channel LAME reads only the left buffer, so the same buffer is passed for both
    // sides.
    n = lame_encode_buffer(s->gf.get(), input, input, static_cast<int>(samples), output,
                           static_cast<int>(s->outputSize));
  } else {
    // Interleaved left/right: the sample count covers both channels.
    n = lame_encode_buffer_interleaved(s->gf.get(), const_cast<short*>(input), static_cast<int>(samples / 2),
                                       output, static_cast<int>(s->outputSize));
  }
  // LAME reports an output buffer that is too small as -1; any other negative result is a general
  // encoding failure.
  if (n == -1) return BE_ERR_BUFFER_TOO_SMALL;
  if (n < 0) return BE_ERR_INVALID_FORMAT;
  *written = static_cast<std::uint32_t>(n);
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beDeinitStream(HBE_STREAM stream, std::uint8_t* output, std::uint32_t* written) {
  Stream* s = find(stream);
  if (s == nullptr) return BE_ERR_INVALID_HANDLE;
  if (output == nullptr || written == nullptr) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  *written = 0;
  // Flushes the frames LAME still holds; the stream stays registered and must still be closed with
  // beCloseStream.
  const int n = lame_encode_flush(s->gf.get(), output, static_cast<int>(s->outputSize));
  if (n == -1) return BE_ERR_BUFFER_TOO_SMALL;
  if (n < 0) return BE_ERR_INVALID_FORMAT;
  *written = static_cast<std::uint32_t>(n);
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beCloseStream(HBE_STREAM stream) {
  std::unique_ptr<Stream> owned;
  {
    std::lock_guard lock(gMutex);
    auto* s = reinterpret_cast<Stream*>(stream);
    // An unknown or already closed handle is refused, so closing twice never frees twice; the
    // Stream is deleted when owned leaves scope, after the lock is released.
    if (gStreams.erase(s) == 0) return BE_ERR_INVALID_HANDLE;
    owned.reset(s);
  }
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT void beVersion(BE_VERSION* version) {
  if (version == nullptr) return;
  // Zeroed first, so the strncpy below, which copies at most one byte less than the field holds,
  // leaves a terminating zero.
  std::memset(version, 0, sizeof *version);
  version->byDLLMajorVersion = 1;
  version->byDLLMinorVersion = 0;
  lame_version_t v{};
  get_lame_version_numerical(&v);
  version->byMajorVersion = static_cast<std::uint8_t>(v.major);
  version->byMinorVersion = static_cast<std::uint8_t>(v.minor);
  version->byAlphaLevel = static_cast<std::uint8_t>(v.alpha);
  version->byBetaLevel = static_cast<std::uint8_t>(v.beta);
  std::strncpy(version->zHomepage, get_lame_url(), sizeof version->zHomepage - 1);
}

// The exports keep exactly the types the loader resolves them as.
static_assert(std::is_same_v<decltype(&beInitStream), BEINITSTREAM>);
static_assert(std::is_same_v<decltype(&beEncodeChunk), BEENCODECHUNK>);
static_assert(std::is_same_v<decltype(&beDeinitStream), BEDEINITSTREAM>);
static_assert(std::is_same_v<decltype(&beCloseStream), BECLOSESTREAM>);
static_assert(std::is_same_v<decltype(&beVersion), BEVERSION>);
