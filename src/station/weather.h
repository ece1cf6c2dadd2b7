#pragma once
// The weather readings of the info bar: the reply of the synoptic-data service searched as plain
// text for three values, and the tolerant number reading of those values.

#include <cstdint>
#include <string>
#include <string_view>

#include "render/board_inputs.h"  // rPogoda, the reading the boards draw and the status page shows

namespace pelorin {

// Case-insensitive search of `needle` in `text` from the 1-based position `start` (0 or less
// counts as 1). Returns the 1-based position just after the first match, 0 when there is none.
[[nodiscard]] std::int32_t gPos(std::string_view text, std::int32_t start, std::string_view needle);

// The text without any blanks.
[[nodiscard]] std::string DeleteSpaces(std::string_view text);
// The text up to, not including, its first full stop.
[[nodiscard]] std::string DeleteDots(std::string_view text);

// Reads a reading such as "12.5", ".5", "-.5", "7." or "12,5"; anything that is not a number
// of that form reads as 0. The decimal separator is fixed, so the result does not depend on the
// machine's regional settings.
[[nodiscard]] double FStrToFloat(std::string_view text);

// The nearest integer, halves to the even neighbour, kept inside the 32-bit range.
[[nodiscard]] std::int32_t roundHalfEven(double value);

// The three texts found in a reply, and the reading made from them.
struct WeatherTexts {
  std::string temperature;  // without blanks
  std::string humidity;     // without blanks
  std::string pressure;     // cut before its first full stop
  [[nodiscard]] rPogoda reading() const;
  friend bool operator==(const WeatherTexts&, const WeatherTexts&) = default;
};

// Finds "temperatura", "wilgotnosc_wzgledna" and "cisnienie" in that order, each search going on
// where the previous value ended. Not a JSON parser: the reply is text and each value runs from
// the opening quotation mark of its string to the next quotation mark.
[[nodiscard]] WeatherTexts findWeatherTexts(std::string_view reply);

}  // namespace pelorin
