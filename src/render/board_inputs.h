#pragma once
// What the board pages and the hall clock line take from the rest of the program: the texts of
// the info bar's labels, the dispatcher's running window and the weather reading. The station
// fills it; the renderer only reads it.

#include <cstdint>
#include <string>

#include "core/schedules.h"

namespace pelorin {

// The weather reading, 0 in every field when offline.
struct rPogoda {
  std::int32_t Temperatura = 0;  // tenths of a degree Celsius
  std::int32_t Cisnienie = 0;    // hectopascals
  std::int32_t Wilgotnosc = 0;   // relative humidity, percent
};

// The label texts as the info bar shows them ("---" before the first reading).
struct InfoBarTexts {
  std::u16string lData;       // today's date in the short date format
  std::u16string lTemp;       // e.g. "-3.5°C"
  std::u16string lWilgoc;     // e.g. "77.4%"
  std::u16string lCisnienie;  // e.g. "1013hPa"
};

struct BoardInputs {
  InfoBarTexts infoBar;
  RunWindow runWindow;  // lead and after minutes of the dispatcher window
  rPogoda tPogoda;
};

}  // namespace pelorin
