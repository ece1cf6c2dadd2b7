#pragma once
// The hand-drawn glyphs: an 8-row proportional font made for LED boards (capitals and digits 7
// rows high, one row below the baseline for descenders and ogonki) and the bus pictogram.

#include <map>

#include "glyph.h"

namespace pelorin::flashmaker {

// Glyphs of the 8-row font by character (Unicode).
[[nodiscard]] std::map<char32_t, Glyph> smallFont();

// The bus pictogram the one-run board shows at its top-left corner, 13 rows high.
[[nodiscard]] Glyph busPictogram();

}  // namespace pelorin::flashmaker
