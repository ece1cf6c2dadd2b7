#include "platform/window_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <array>
#include <cstdio>

namespace pelorin {
namespace {

constexpr const char* kWine = "/usr/share/wine/fonts/";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation/";

struct StyleFile {
  const char* folder;
  const char* file;
  const char* family;  // the family the file holds, asked of fontconfig when the file is missing
};

// Per face: regular, bold, italic, bold italic. Wine's Tahoma has no italic (its regular is slanted)
// and its bold draws strokes of the regular weight, so Tahoma's bold is DejaVu Sans Condensed Bold,
// whose widths are within 1 % of it.
constexpr std::array<std::array<StyleFile, 4>, 4> kFaces{{
    {{{kWine, "tahoma.ttf", "Tahoma"},
      {kDejaVu, "DejaVuSansCondensed-Bold.ttf", "DejaVu Sans Condensed"},
      {kWine, "tahoma.ttf", "Tahoma"},
      {kDejaVu, "DejaVuSansCondensed-BoldOblique.ttf", "DejaVu Sans Condensed"}}},
    {{{kDejaVu, "DejaVuSans.ttf", "DejaVu Sans"},
      {kDejaVu, "DejaVuSans-Bold.ttf", "DejaVu Sans"},
      {kDejaVu, "DejaVuSans-Oblique.ttf", "DejaVu Sans"},
      {kDejaVu, "DejaVuSans-BoldOblique.ttf", "DejaVu Sans"}}},
    {{{kLiberation, "LiberationSans-Regular.ttf", "Liberation Sans"},
      {kLiberation, "LiberationSans-Bold.ttf", "Liberation Sans"},
      {kLiberation, "LiberationSans-Italic.ttf", "Liberation Sans"},
      {kLiberation, "LiberationSans-BoldItalic.ttf", "Liberation Sans"}}},
    {{{kLiberation, "LiberationSansNarrow-Regular.ttf", "Liberation Sans Narrow"},
      {kLiberation, "LiberationSansNarrow-Bold.ttf", "Liberation Sans Narrow"},
      {kLiberation, "LiberationSansNarrow-Italic.ttf", "Liberation Sans Narrow"},
      {kLiberation, "LiberationSansNarrow-BoldItalic.ttf", "Liberation Sans Narrow"}}},
}};

using Families = std::array<std::array<QString, 4>, 4>;

Families loadFaces() {
  Families families;
  for (std::size_t face = 0; face < kFaces.size(); ++face) {
    for (std::size_t style = 0; style < 4; ++style) {
      const StyleFile& s = kFaces[face][style];
      const QString path = QString::fromLatin1(s.folder) + QString::fromLatin1(s.file);
      const int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
      const QStringList loaded = id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
      if (loaded.isEmpty())
        std::fprintf(stderr, "fonts: %s not loaded, asking for \"%s\"\n", path.toLocal8Bit().constData(),
                     s.family);
      // A file may name several families (DejaVu Sans Condensed is also DejaVu Sans): take the one
      // whose widths are meant, so a match by name cannot pick a wider face of the same family.
      const QString wanted = QString::fromLatin1(s.family);
      families[face][style] = loaded.isEmpty() || loaded.contains(wanted) ? wanted : loaded.front();
    }
  }
  return families;
}

}  // namespace

QString faceFamily(FontFace face, bool bold, bool italic) {
  static const Families families = loadFaces();
  return families[static_cast<std::size_t>(face)][(bold ? 1u : 0u) + (italic ? 2u : 0u)];
}

QFont windowFont(FontFace face, int pixels, bool bold, bool italic) {
  QFont f(faceFamily(face, bold, italic));
  f.setPixelSize(pixels);
  f.setBold(bold);
  f.setItalic(italic);
  f.setStyleStrategy(QFont::PreferAntialias);
  // Widths as the face gives them, not rounded glyph by glyph by full hinting: a machine whose
  // fontconfig hints fully would otherwise draw every text a few pixels wider.
  f.setHintingPreference(QFont::PreferVerticalHinting);
  return f;
}

}  // namespace pelorin
