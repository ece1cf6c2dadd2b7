#pragma once
// Small WAV files for the sound service's tests.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelorin::test {

// A file of the 46-byte head the service writes and reads, followed by `data` as given (any
// length, odd too).
inline void writeWav46(const std::filesystem::path& p, const std::vector<std::uint8_t>& data) {
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const auto size = static_cast<std::uint32_t>(data.size());
  std::string head = "RIFF" + le32(38 + size) + "WAVEfmt " + le32(18);
  head += std::string("\x01\x00\x01\x00", 4) + le32(22050) + le32(44100) +
          std::string("\x02\x00\x10\x00\x00\x00", 6);
  head += "data" + le32(size);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Little-endian bytes of 16-bit samples.
inline std::vector<std::uint8_t> sampleBytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes;
  for (std::int16_t s : samples) {
    bytes.push_back(static_cast<std::uint8_t>(s));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
  }
  return bytes;
}

// A 440 Hz tone at 22,050 Hz.
inline std::vector<std::int16_t> tone(int samples) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    out[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / 22050.0));
  }
  return out;
}

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace pelorin::test
