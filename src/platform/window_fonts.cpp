#include "platform/window_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <array>
#include <cstdio>
#include <mutex>

namespace pelorin {
namespace {

struct FaceFiles {
  const char* fallbackFamily;
  const char* folder;
  std::array<const char*, 4> files;  // regular, bold, italic, bold italic (empty: none)
};

constexpr std::array<FaceFiles, 4> kFaces{{
    {"Tahoma", "/usr/share/wine/fonts/", {"tahoma.ttf", "tahomabd.ttf", "", ""}},
    {"DejaVu Sans",
     "/usr/share/fonts/truetype/dejavu/",
     {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
    {"Liberation Sans",
     "/usr/share/fonts/truetype/liberation/",
     {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
      "LiberationSans-BoldItalic.ttf"}},
    {"Liberation Sans Narrow",
     "/usr/share/fonts/truetype/liberation/",
     {"LiberationSansNarrow-Regular.ttf", "LiberationSansNarrow-Bold.ttf", "LiberationSansNarrow-Italic.ttf",
      "LiberationSansNarrow-BoldItalic.ttf"}},
}};

std::array<QString, 4> loadFaces() {
  std::array<QString, 4> families;
  for (std::size_t i = 0; i < kFaces.size(); ++i) {
    const FaceFiles& face = kFaces[i];
    for (const char* file : face.files) {
      if (*file == '\0') continue;
      const QString path = QString::fromLatin1(face.folder) + QString::fromLatin1(file);
      const int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
      const QStringList loaded = id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
      if (loaded.isEmpty()) {
        std::fprintf(stderr, "fonts: %s not loaded, asking for \"%s\"\n", path.toLocal8Bit().constData(),
                     face.fallbackFamily);
      } else if (families[i].isEmpty()) {
        families[i] = loaded.front();
      }
    }
    if (families[i].isEmpty()) families[i] = QString::fromLatin1(face.fallbackFamily);
  }
  return families;
}

}  // namespace

QString faceFamily(FontFace face) {
  static const std::array<QString, 4> families = loadFaces();
  return families[static_cast<std::size_t>(face)];
}

QFont windowFont(FontFace face, int pixels, bool bold, bool italic) {
  QFont f(faceFamily(face));
  f.setPixelSize(pixels);
  f.setBold(bold);
  f.setItalic(italic);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

}  // namespace pelorin
