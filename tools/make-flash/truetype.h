#pragma once
// Glyphs rasterised from a TrueType font by FreeType in monochrome (hinted, no anti-aliasing).

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "glyph.h"

namespace pelorin::flashmaker {

struct TrueTypeStyle {
  std::string file;   // path of the .ttf
  int capHeight = 0;  // wanted height of "H" and the digits; the pixel size is chosen to give it
  int baseline = 0;   // last cell row of "H"
  int cell = 16;      // rows and columns available
  int spaceWidth = 3;
  int lastRow = 15;  // rows below are dropped (descenders cut short)
};

class TrueTypeRasteriser {
 public:
  // Nothing when FreeType cannot be started.
  [[nodiscard]] static std::optional<TrueTypeRasteriser> open();
  ~TrueTypeRasteriser();
  TrueTypeRasteriser(TrueTypeRasteriser&&) noexcept;
  TrueTypeRasteriser& operator=(TrueTypeRasteriser&&) = delete;
  TrueTypeRasteriser(const TrueTypeRasteriser&) = delete;
  TrueTypeRasteriser& operator=(const TrueTypeRasteriser&) = delete;

  // The glyphs of `chars` in `style`. Each glyph is trimmed to its ink with one dark column after
  // it; the digits share one width (the widest) so times do not jitter. Throws std::runtime_error
  // when the font cannot be loaded.
  [[nodiscard]] std::map<char32_t, Glyph> render(const TrueTypeStyle& style,
                                                 const std::u32string& chars) const;

 private:
  struct Library;
  explicit TrueTypeRasteriser(std::unique_ptr<Library> lib);
  std::unique_ptr<Library> lib_;
};

}  // namespace pelorin::flashmaker
