#pragma once
// Text on the boards in the bitmap fonts of the graphic data. Texts are UTF-16 code units; each
// unit is one glyph (Polish letters through Change2PL, otherwise its low byte). Glyphs are laid
// over the board (dark glyph pixels are not written); the box forms replace their whole box.
// Not re-entrant: board 12 is the shared scratch of the box forms. Window thread only.

#include <cstdint>
#include <string_view>

#include "core/flash.h"
#include "render/leds.h"

namespace pelorin {

// Font numbers of a board's `font` field.
inline constexpr int fnt8_0 = 0, fnt8_1 = 1, fnt8_2 = 2, fnt8_3 = 3, fnt8_4 = 4, fnt8_5 = 5, fnt8_6 = 6,
                     fnt8_7 = 7;
inline constexpr int fnt16_0 = 8, fnt16_1 = 9, fnt16_2 = 10, fnt16_3 = 11;
inline constexpr int fnt32_0 = 12, fnt32_1 = 13;
inline constexpr int fnt64_0 = 14, fnt64_1 = 15;
inline constexpr int fnt6x8 = 16;  // no glyph data: every glyph 7 wide, 7 high, nothing drawn
inline constexpr int TextScratchBoard = 12;

// The glyph code of a Polish letter (128..145), any other character unchanged.
[[nodiscard]] char16_t Change2PL(char16_t c);

class LedText {
 public:
  // Both are borrowed and must outlive this object.
  LedText(Leds& leds, const sflashMono& flash) : leds_(leds), flash_(flash) {}
  LedText(const LedText&) = delete;
  LedText& operator=(const LedText&) = delete;

  void SetFont(int nrLED, int Fnt);
  // Advance width of c in the board's font; 7 for fnt6x8, 0 for a font number above 16 or a
  // board outside 1..12.
  [[nodiscard]] int GetWidthFont(int nrLED, char16_t c) const;
  [[nodiscard]] int GetHeightFont(int nrLED) const;
  [[nodiscard]] int GetWidthText(int nrLED, std::u16string_view txt) const;
  // Draws one glyph with its top-left corner at (X, Y); returns its width.
  int PutFont(int nrLED, int X, int Y, char16_t c);
  void DrawText(int nrLED, int X, int Y, std::u16string_view txt);
  void DrawTextMidRect(int nrLED, std::u16string_view txt, int L, int T, int W, int H);
  void DrawTextRightRect(int nrLED, std::u16string_view txt, int L, int T, int W, int H);

 private:
  enum class Align { Centre, Right };
  struct FontView;
  [[nodiscard]] FontView font(int nrLED) const;
  void drawInBox(int nrLED, std::u16string_view txt, int L, int T, int W, int H, Align align);

  Leds& leds_;
  const sflashMono& flash_;
};

}  // namespace pelorin
