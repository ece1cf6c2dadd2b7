#pragma once
// The editors' small Qt helpers: colours given as 0x00BBGGRR, UTF-8 texts, and the fonts the
// windows name (platform/window_fonts.h says which faces draw them).

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string_view>

#include "platform/window_fonts.h"

namespace pelorin {

[[nodiscard]] inline QColor bgr(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

[[nodiscard]] inline QString qs(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

enum class FontWeight { Regular, Bold };

// Sizes in points are at 96 dots per inch, rounded to whole pixels as Windows draws them.
[[nodiscard]] inline QFont pixelFont(FontFace face, int pixels, FontWeight weight = FontWeight::Regular,
                                     bool italic = false) {
  return windowFont(face, pixels, weight == FontWeight::Bold, italic);
}
[[nodiscard]] inline QFont pointFont(FontFace face, int points, FontWeight weight = FontWeight::Regular,
                                     bool italic = false) {
  return pixelFont(face, pointPixels(points), weight, italic);
}

}  // namespace pelorin
