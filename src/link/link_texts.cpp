/*
 * Builds the UTF-8 texts for a controller's information record and brightness values. `format`
 * writes into a 96-byte buffer, so a longer result is cut to 95 characters. Host bytes are read as
 * single-byte character codes and encoded as UTF-8.
 */
#include "link/link_texts.h"

#include <cstdio>

namespace pelorin {
namespace {

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  std::array<char, 96> buf{};
  std::snprintf(buf.data(), buf.size(), pattern, args...);
  return buf.data();
}

void appendCodePoint(std::string& out, std::uint8_t byte) {
  if (byte < 0x80) {
    out.push_back(static_cast<char>(byte));
  } else {
    // A byte of 0x80 or more becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
    out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
    out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
  }
}

}  // namespace

std::string InfoHostText(const sLEDInfo& info) {
  std::string out;
  // Reading stops at 16 bytes or at the first zero byte, whichever comes first.
  for (std::size_t i = 0; i < 16 && info.host[i] != 0; ++i) appendCodePoint(out, info.host[i]);
  return out;
}

std::string InfoMacText(const sLEDInfo& info) {
  const auto& m = info.MAC;
  return format("%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

std::array<std::string, 8> InfoLines(const sLEDInfo& i) {
  return {
      "IP: " + format("%d.%d.%d.%d", i.IP[0], i.IP[1], i.IP[2], i.IP[3]),
      "MAC: " + InfoMacText(i),
      "HOST: " + InfoHostText(i),
      "FLash v" + format("%2d.%2.2d", i.version, i.subvers),
      "Firmware v" + format("%2d.%2.2d", i.firmware, i.subfirmware),
      "Rozdzielczość: " + format("%2dx%2d", i.LedX, i.LedY),
      "Data: " + format("%2d-%2.2d-%2.2d", i.Year, i.Month, i.Day),
      "Czas: " + format("%2d:%2.2d.%2.2d", i.Hour, i.Min, i.Sec),
  };
}

std::string LightLine(std::int32_t light) {
  // The value is widened before adding one, so 2147483647 gives "2147483648" without overflowing.
  return "Poziom jasności: " + std::to_string(static_cast<std::int64_t>(light) + 1);
}

std::string LevelsCaption(int number) {
  return "Poziomy jasności swiecenia na Stanowisku " + std::to_string(number);
}

}  // namespace pelorin
