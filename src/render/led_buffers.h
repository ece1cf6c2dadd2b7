#pragma once
// Pixel buffers of the bay boards and the hall displays. One byte per pixel, 0 dark, any other
// value lit; indexed [x][y] (column-major), x from the left, y from the top. The same records
// carry each slot's controller address and brightness data for the display link.

#include <array>
#include <cstdint>

#include "core/short_string.h"

namespace pelorin {

inline constexpr int LEDX = 128;      // columns of a bay board
inline constexpr int LEDY = 48;       // rows of a bay board
inline constexpr int LEDBIGX = 128;   // columns of a hall display
inline constexpr int cLEDBIGY = 128;  // rows of a hall display screen
inline constexpr int PlaneRows = 1024;
inline constexpr int iLEDBIGY = 113;  // last row of a hall display's scroll window
inline constexpr int LEDSlots = 12;   // slots of LEDS and LEDBig, 1-based
inline constexpr int LEDBigCount = 2;
inline constexpr int LightLevelMax = 64;
inline constexpr int LightLevelCount = 16;

using LightTable = std::array<std::uint8_t, LightLevelCount>;

// One bay board (128 x 48 drawable) with its slot's controller data.
struct sLED {
  std::uint8_t font = 0;  // font of the next text drawn (0..16)
  std::uint8_t ShowType =
      0;  // page when no run is running: 0 blank, 1 clock, 2 date+time, 3 weather, 4 next run
  std::array<std::array<std::uint8_t, LEDY>, LEDX> screen{};  // screen[x][y]
  LightTable LightLevels{};                                   // brightness table, each 1..LightLevelMax
  std::int32_t Light = 0;      // brightness level last reported by the controller
  std::int32_t adc_light = 0;  // light-sensor reading last reported
  ShortString<20> IPString;    // controller address, dotted IPv4 text
  std::array<std::uint8_t, 4> IP{};
  std::int32_t przezWidth = 0;  // pixel width of the via text last laid out
  std::int32_t przezPos = 0;    // x of the via text on the next one-run board
};

// One hall display: a 128 x 128 screen over a 128 x 1024 scroll plane.
struct sLEDBIG {
  std::int32_t planepos = 0;     // plane row shown in the top row of the scroll window
  std::int32_t planeheight = 0;  // plane rows in use
  std::array<std::array<std::uint8_t, PlaneRows>, LEDBIGX> plane{};  // plane[x][y]
  std::array<std::array<std::uint8_t, cLEDBIGY>, LEDBIGX> screen{};  // screen[x][y]
  LightTable LightLevels{};
  ShortString<20> IPString;  // image address of the display
};

// The program-wide arrays, slots 1..LEDSlots (index 0 unused so slot numbers read as documented).
struct LedBuffers {
  std::array<sLED, LEDSlots + 1> LEDS{};
  std::array<sLEDBIG, LEDSlots + 1> LEDBig{};
};

}  // namespace pelorin
