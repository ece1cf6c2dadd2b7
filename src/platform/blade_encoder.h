#pragma once
// The Blade encoder interface: the parameter block and the entry points an MP3 encoder library
// exports so the program can load it by name and convert WAV to MP3. Declared once here; our
// encoder library (voice/lame_blade) implements it over libmp3lame and the sound service loads
// it (voice/tts_mp3.cpp).
//
// The block is byte-packed as the interface defines it: 331 bytes, every field at its fixed
// offset, so a block filled by any caller reads the same in the library.

#include <cstddef>
#include <cstdint>

namespace pelorin::blade {

using BE_ERR = std::uint32_t;
using HBE_STREAM = std::uintptr_t;  // opaque handle; 0 is never a valid stream
using BOOL32 = std::int32_t;        // true is written as all bits set (-1)

inline constexpr BE_ERR BE_ERR_SUCCESSFUL = 0x00000000;
inline constexpr BE_ERR BE_ERR_INVALID_FORMAT = 0x00000001;
inline constexpr BE_ERR BE_ERR_INVALID_FORMAT_PARAMETERS = 0x00000002;
inline constexpr BE_ERR BE_ERR_NO_MORE_HANDLES = 0x00000003;
inline constexpr BE_ERR BE_ERR_INVALID_HANDLE = 0x00000004;
inline constexpr BE_ERR BE_ERR_BUFFER_TOO_SMALL = 0x00000005;

inline constexpr std::uint32_t BE_CONFIG_LAME = 256;
inline constexpr std::int32_t BE_MP3_MODE_STEREO = 0;
inline constexpr std::int32_t BE_MP3_MODE_JSTEREO = 1;
inline constexpr std::int32_t BE_MP3_MODE_DUALCHANNEL = 2;
inline constexpr std::int32_t BE_MP3_MODE_MONO = 3;
inline constexpr std::uint32_t MPEG1 = 1;
inline constexpr std::uint32_t MPEG2 = 0;
inline constexpr std::uint16_t NORMAL_QUALITY = 0;
inline constexpr std::uint16_t LOW_QUALITY = 1;
inline constexpr std::uint16_t HIGH_QUALITY = 2;
inline constexpr BOOL32 kTrue = -1;

#pragma pack(push, 1)
struct BE_CONFIG_LHV1 {
  // structure information
  std::uint32_t dwStructVersion;
  std::uint32_t dwStructSize;
  // basic encoder settings
  std::uint32_t dwSampleRate;
  std::uint32_t dwReSampleRate;
  std::int32_t nMode;
  std::uint32_t dwBitrate;
  std::uint32_t dwMaxBitrate;
  std::int32_t nPreset;
  std::uint32_t dwMpegVersion;
  std::uint32_t dwPsyModel;
  std::uint32_t dwEmphasis;
  // bit stream settings
  BOOL32 bPrivate;
  BOOL32 bCRC;
  BOOL32 bCopyright;
  BOOL32 bOriginal;
  // variable bit rate
  BOOL32 bWriteVBRHeader;
  BOOL32 bEnableVBR;
  std::int32_t nVBRQuality;
  std::uint32_t dwVbrAbr_bps;
  std::int32_t nVbrMethod;
  BOOL32 bNoRes;
  // miscellaneous
  BOOL32 bStrictIso;
  std::uint16_t nQuality;
  std::uint8_t btReserved[255 - 4 * sizeof(std::uint32_t) - sizeof(std::uint16_t)];
};

struct BE_CONFIG {
  std::uint32_t dwConfig;
  union {
    BE_CONFIG_LHV1 LHV1;
  } format;
};

struct BE_VERSION {
  std::uint8_t byDLLMajorVersion;
  std::uint8_t byDLLMinorVersion;
  std::uint8_t byMajorVersion;
  std::uint8_t byMinorVersion;
  std::uint8_t byDay;
  std::uint8_t byMonth;
  std::uint16_t wYear;
  char zHomepage[129];
  std::uint8_t byAlphaLevel;
  std::uint8_t byBetaLevel;
  std::uint8_t byMMXEnabled;
  std::uint8_t btReserved[125];
};
#pragma pack(pop)

static_assert(sizeof(BE_CONFIG_LHV1) == 327);
static_assert(sizeof(BE_CONFIG) == 331);
static_assert(offsetof(BE_CONFIG, format) == 4);
static_assert(offsetof(BE_CONFIG_LHV1, dwSampleRate) == 8);
static_assert(offsetof(BE_CONFIG_LHV1, nMode) == 16);
static_assert(offsetof(BE_CONFIG_LHV1, dwMpegVersion) == 32);
static_assert(offsetof(BE_CONFIG_LHV1, bPrivate) == 44);
static_assert(offsetof(BE_CONFIG_LHV1, bWriteVBRHeader) == 60);
static_assert(offsetof(BE_CONFIG_LHV1, bStrictIso) == 84);
static_assert(offsetof(BE_CONFIG_LHV1, nQuality) == 88);
static_assert(offsetof(BE_CONFIG_LHV1, btReserved) == 90);
static_assert(sizeof(BE_VERSION) == 265);

// The entry points, by their exported names.
extern "C" {
using BEINITSTREAM = BE_ERR (*)(BE_CONFIG* config, std::uint32_t* samplesPerChunk,
                                std::uint32_t* outputBufferSize, HBE_STREAM* stream);
using BEENCODECHUNK = BE_ERR (*)(HBE_STREAM stream, std::uint32_t samples, const std::int16_t* input,
                                 std::uint8_t* output, std::uint32_t* written);
using BEDEINITSTREAM = BE_ERR (*)(HBE_STREAM stream, std::uint8_t* output, std::uint32_t* written);
using BECLOSESTREAM = BE_ERR (*)(HBE_STREAM stream);
using BEVERSION = void (*)(BE_VERSION* version);
}

inline constexpr const char* kInitStream = "beInitStream";
inline constexpr const char* kEncodeChunk = "beEncodeChunk";
inline constexpr const char* kDeinitStream = "beDeinitStream";
inline constexpr const char* kCloseStream = "beCloseStream";
inline constexpr const char* kVersion = "beVersion";

}  // namespace pelorin::blade
