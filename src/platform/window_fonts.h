#pragma once
// The faces the windows are drawn in. The windows name Tahoma, Verdana, Arial and Arial Narrow
// at sizes in pixels (or points at 96 dots per inch); here each is a free face of the same
// advance widths, loaded from its Debian package's files on first use, so the face drawn is that
// one whatever the machine's fontconfig substitutes for the name:
//   Tahoma       -> Wine's Tahoma (fonts-wine); bold: DejaVu Sans Condensed Bold (fonts-dejavu-extra)
//   Verdana      -> DejaVu Sans (fonts-dejavu-core; Bitstream Vera's widths)
//   Arial        -> Liberation Sans (fonts-liberation)
//   Arial Narrow -> Liberation Sans Narrow (fonts-liberation)

#include <QFont>
#include <QString>

namespace pelorin {

enum class FontFace { Tahoma, Verdana, Arial, ArialNarrow };

// The family drawn for `face` in that style. Needs a QGuiApplication. When a package's file is
// missing, the family named above is asked of fontconfig (and stderr says so once).
[[nodiscard]] QString faceFamily(FontFace face, bool bold = false, bool italic = false);

// A size in points at 96 dots per inch as the pixel height Windows draws: 8 -> 11, 9 -> 12,
// 10 -> 13, 24 -> 32.
[[nodiscard]] constexpr int pointPixels(int points) { return (points * 96 + 36) / 72; }

[[nodiscard]] QFont windowFont(FontFace face, int pixels, bool bold = false, bool italic = false);

}  // namespace pelorin
