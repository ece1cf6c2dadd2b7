#pragma once
// The editors' small Qt helpers: colours given as 0x00BBGGRR, UTF-8 texts, and the fonts the
// windows name, mapped to the free fonts installed with the program (Tahoma and Verdana to
// DejaVu Sans, Arial to Liberation Sans, Arial Narrow to Liberation Sans Narrow).

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string_view>

namespace pelorin {

[[nodiscard]] inline QColor bgr(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

[[nodiscard]] inline QString qs(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

enum class FontFace { Tahoma, Verdana, Arial, ArialNarrow };
enum class FontWeight { Regular, Bold };

[[nodiscard]] inline QFont editorFont(FontFace face, FontWeight weight = FontWeight::Regular,
                                      bool italic = false) {
  QFont f(face == FontFace::Arial         ? QStringLiteral("Liberation Sans")
          : face == FontFace::ArialNarrow ? QStringLiteral("Liberation Sans Narrow")
                                          : QStringLiteral("DejaVu Sans"));
  f.setBold(weight == FontWeight::Bold);
  f.setItalic(italic);
  // ClearType output quality: smooth text.
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}
[[nodiscard]] inline QFont pointFont(FontFace face, int points, FontWeight weight = FontWeight::Regular,
                                     bool italic = false) {
  QFont f = editorFont(face, weight, italic);
  f.setPointSize(points);
  return f;
}
[[nodiscard]] inline QFont pixelFont(FontFace face, int pixels, FontWeight weight = FontWeight::Regular,
                                     bool italic = false) {
  QFont f = editorFont(face, weight, italic);
  f.setPixelSize(pixels);
  return f;
}

}  // namespace pelorin
