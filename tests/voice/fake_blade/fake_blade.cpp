// A stand-in encoder library for the conversion tests: it "encodes" by writing, for each chunk,
// a record of what it was handed, so a test reads from the output file exactly how the WAV was cut
// into chunks. FAKE_BLADE_FAIL=init|chunk|deinit makes that step fail with error 7;
// FAKE_BLADE_FAIL=nochunk makes the stream report no samples per chunk.

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/blade_encoder.h"

using namespace pelorin::blade;

#define BLADE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr std::uint32_t kSamplesPerChunk = 8;
constexpr std::uint32_t kOutputSize = 64;
constexpr BE_ERR kFailure = 7;

bool failAt(std::string_view step) {
  const char* v = std::getenv("FAKE_BLADE_FAIL");
  return v != nullptr && step == v;
}
}  // namespace

BLADE_EXPORT BE_ERR beInitStream(BE_CONFIG* config, std::uint32_t* samples, std::uint32_t* outputSize,
                                 HBE_STREAM* stream) {
  if (failAt("init")) return kFailure;
  if (config->dwConfig != BE_CONFIG_LAME) return BE_ERR_INVALID_FORMAT;
  *samples = failAt("nochunk") ? 0 : kSamplesPerChunk;
  *outputSize = kOutputSize;
  *stream = 1;
  return BE_ERR_SUCCESSFUL;
}

// Record per chunk: "C", sample count (1 byte), first and last sample (2 bytes each, as given).
BLADE_EXPORT BE_ERR beEncodeChunk(HBE_STREAM, std::uint32_t samples, const std::int16_t* input,
                                  std::uint8_t* output, std::uint32_t* written) {
  if (failAt("chunk")) return kFailure;
  output[0] = 'C';
  output[1] = static_cast<std::uint8_t>(samples);
  const std::int16_t first = samples > 0 ? input[0] : 0;
  const std::int16_t last = samples > 0 ? input[samples - 1] : 0;
  std::memcpy(output + 2, &first, 2);
  std::memcpy(output + 4, &last, 2);
  *written = 6;
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beDeinitStream(HBE_STREAM, std::uint8_t* output, std::uint32_t* written) {
  if (failAt("deinit")) return kFailure;
  std::memcpy(output, "END", 3);
  *written = 3;
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beCloseStream(HBE_STREAM) { return BE_ERR_SUCCESSFUL; }

BLADE_EXPORT void beVersion(BE_VERSION* version) { std::memset(version, 0, sizeof *version); }
