// libFuzzer target: any body the weather service's server sends, through the search for the three
// readings and the reading made of them. The searches walk positions of the body from where the
// previous value ended, so a body of any shape must keep every position inside it.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "station/weather.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelorin;
  const std::string_view reply(reinterpret_cast<const char*>(data), size);

  const WeatherTexts texts = findWeatherTexts(reply);
  (void)texts.reading();
  // Each text is cut from the body, the two of them without blanks and the pressure before its
  // first full stop.
  if (texts.temperature.size() > size || texts.humidity.size() > size) __builtin_trap();
  if (reply.find(texts.pressure) == std::string_view::npos) __builtin_trap();
  if (texts.temperature.find(' ') != std::string::npos || texts.humidity.find(' ') != std::string::npos)
    __builtin_trap();
  if (texts.pressure.find('.') != std::string::npos) __builtin_trap();

  // A search from any start finds a match inside the body or nothing.
  const auto length = static_cast<std::int32_t>(size);
  for (const std::int32_t start : {std::numeric_limits<std::int32_t>::min(), -1, 0, 1, length / 2, length,
                                   length + 1, std::numeric_limits<std::int32_t>::max()}) {
    const std::int32_t after = gPos(reply, start, "\"");
    if (after != 0 && (after < 2 || after > length + 1 || reply[static_cast<std::size_t>(after) - 2] != '"'))
      __builtin_trap();
  }
  return 0;
}
