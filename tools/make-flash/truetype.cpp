#include "truetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>

namespace pelorin::flashmaker {

struct TrueTypeRasteriser::Library {
  FT_Library ft = nullptr;
  ~Library() {
    if (ft != nullptr) FT_Done_FreeType(ft);
  }
};

namespace {

struct FaceCloser {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Ink of one character at the face's current size, positioned on the cell's baseline. Columns
// keep the pen's origin at column 0 (bitmap_left may move ink left of it or right).
struct Raster {
  int left = 0;  // column of the bitmap's first column relative to the pen
  int top = 0;   // cell row of the bitmap's first row
  int w = 0, h = 0;
  std::vector<bool> px;
  [[nodiscard]] bool at(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
};

Raster rasterise(FT_Face face, char32_t c, int baseline) {
  if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
    throw std::runtime_error("FreeType cannot render U+" + std::to_string(static_cast<unsigned>(c)));
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  Raster r;
  r.left = slot->bitmap_left;
  r.top = baseline + 1 - slot->bitmap_top;
  r.w = static_cast<int>(bm.width);
  r.h = static_cast<int>(bm.rows);
  r.px.resize(static_cast<std::size_t>(r.w * r.h));
  for (int y = 0; y < r.h; ++y) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < r.w; ++x)
      r.px[static_cast<std::size_t>(y * r.w + x)] = ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
  }
  return r;
}

int inkHeight(FT_Face face, char32_t c) {
  if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return 0;
  return static_cast<int>(face->glyph->bitmap.rows);
}

// Columns [first, last] that hold ink, or first > last for an empty glyph.
std::pair<int, int> inkColumns(const Raster& r) {
  int first = r.w, last = -1;
  for (int x = 0; x < r.w; ++x)
    for (int y = 0; y < r.h; ++y)
      if (r.at(x, y)) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return {first, last};
}

Glyph place(const Raster& r, int firstCol, int shift, int width, int cell, int lastRow) {
  Glyph g;
  g.width = width;
  g.rows.assign(static_cast<std::size_t>(cell), std::vector<bool>(static_cast<std::size_t>(cell), false));
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      const int row = r.top + y;
      const int col = x - firstCol + shift;
      if (r.at(x, y) && row >= 0 && row < cell && row <= lastRow && col >= 0 && col < cell)
        g.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = true;
    }
  return g;
}

}  // namespace

std::optional<TrueTypeRasteriser> TrueTypeRasteriser::open() {
  auto lib = std::make_unique<Library>();
  if (FT_Init_FreeType(&lib->ft) != 0) return std::nullopt;
  return TrueTypeRasteriser(std::move(lib));
}

TrueTypeRasteriser::TrueTypeRasteriser(std::unique_ptr<Library> lib) : lib_(std::move(lib)) {}
TrueTypeRasteriser::~TrueTypeRasteriser() = default;
TrueTypeRasteriser::TrueTypeRasteriser(TrueTypeRasteriser&&) noexcept = default;

std::map<char32_t, Glyph> TrueTypeRasteriser::render(const TrueTypeStyle& style,
                                                     const std::u32string& chars) const {
  FT_Face raw = nullptr;
  if (FT_New_Face(lib_->ft, style.file.c_str(), 0, &raw) != 0)
    throw std::runtime_error("cannot open font " + style.file);
  const FacePtr face(raw);

  // The largest pixel size whose "H" and digits are no taller than wanted (hinting can make
  // the digits a row taller than the capitals).
  int size = style.capHeight;
  for (int s = style.capHeight; s <= style.capHeight * 2; ++s) {
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(s)) != 0) break;
    if (std::max(inkHeight(face.get(), U'H'), inkHeight(face.get(), U'0')) > style.capHeight) break;
    size = s;
  }
  FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(size));

  std::map<char32_t, Raster> rasters;
  int digitWidth = 0;
  for (char32_t c : chars) {
    rasters[c] = rasterise(face.get(), c, style.baseline);
    if (isDigit(c)) {
      const auto [first, last] = inkColumns(rasters[c]);
      if (last >= first) digitWidth = std::max(digitWidth, last - first + 1);
    }
  }

  std::map<char32_t, Glyph> out;
  for (const auto& [c, r] : rasters) {
    const auto [first, last] = inkColumns(r);
    if (last < first) {  // blank: a space
      Glyph g;
      g.width = style.spaceWidth;
      out[c] = g;
      continue;
    }
    const int ink = last - first + 1;
    if (isDigit(c)) {
      out[c] = place(r, first, (digitWidth - ink) / 2, digitWidth + 1, style.cell, style.lastRow);
    } else {
      out[c] = place(r, first, 0, ink + 1, style.cell, style.lastRow);
    }
  }
  return out;
}

}  // namespace pelorin::flashmaker
