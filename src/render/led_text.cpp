#include "render/led_text.h"

#include <algorithm>

namespace pelorin {

char16_t Change2PL(char16_t c) {
  switch (c) {
    case u'Ą':
      return 128;
    case u'Ć':
      return 129;
    case u'Ę':
      return 130;
    case u'Ł':
      return 131;
    case u'Ó':
      return 132;
    case u'Ń':
      return 133;
    case u'Ś':
      return 134;
    case u'Ź':
      return 135;
    case u'Ż':
      return 136;
    case u'ą':
      return 137;
    case u'ć':
      return 138;
    case u'ę':
      return 139;
    case u'ł':
      return 140;
    case u'ó':
      return 141;
    case u'ń':
      return 142;
    case u'ś':
      return 143;
    case u'ź':
      return 144;
    case u'ż':
      return 145;
    default:
      return c;
  }
}

namespace {

int glyphCode(char16_t c) { return Change2PL(c) & 0xFF; }

}  // namespace

// The metrics and rows of one font number. cell is 0 where there are no glyph rows (fnt6x8 and
// unknown numbers), so nothing is read from the graphic data for them.
struct LedText::FontView {
  int number = -1;
  int cell = 0;
  const std::uint8_t* widths = nullptr;  // 256 entries, or nullptr
  int sizeY = 0;
  const sflashMono* flash = nullptr;

  [[nodiscard]] int width(int g) const {
    if (widths != nullptr) return widths[g];
    return number == fnt6x8 ? 7 : 0;
  }

  // Row r (0..cell-1) of glyph g as an unsigned number.
  [[nodiscard]] std::uint64_t row(int g, int r) const {
    const auto G = static_cast<std::size_t>(g);
    const auto R = static_cast<std::size_t>(r);
    if (number < fnt16_0) return flash->font8[static_cast<std::size_t>(number)].data[G][R];
    if (number < fnt32_0) return flash->font16[static_cast<std::size_t>(number - fnt16_0)].data[G][R];
    if (number < fnt64_0) return flash->font32[static_cast<std::size_t>(number - fnt32_0)].data[G][R];
    return flash->font64[static_cast<std::size_t>(number - fnt64_0)].data[G][R];
  }
};

LedText::FontView LedText::font(int nrLED) const {
  FontView f;
  const sLED* b = leds_.board(nrLED);
  if (b == nullptr) return f;
  f.number = b->font;
  f.flash = &flash_;
  const auto n = static_cast<std::size_t>(f.number);
  if (f.number < fnt16_0) {
    const sfont8& s = flash_.font8[n];
    f = {f.number, 8, s.width.data(), s.sizeY, &flash_};
  } else if (f.number < fnt32_0) {
    const sfont16& s = flash_.font16[n - fnt16_0];
    f = {f.number, 16, s.width.data(), s.sizeY, &flash_};
  } else if (f.number < fnt64_0) {
    const sfont32& s = flash_.font32[n - fnt32_0];
    f = {f.number, 32, s.width.data(), s.sizeY, &flash_};
  } else if (f.number < fnt6x8) {
    const sfont64& s = flash_.font64[n - fnt64_0];
    f = {f.number, 64, s.width.data(), s.sizeY, &flash_};
  } else if (f.number == fnt6x8) {
    f.sizeY = 7;
  }
  return f;
}

void LedText::SetFont(int nrLED, int Fnt) {
  if (sLED* b = leds_.board(nrLED)) b->font = static_cast<std::uint8_t>(Fnt & 0xFF);
}

int LedText::GetWidthFont(int nrLED, char16_t c) const { return font(nrLED).width(glyphCode(c)); }

int LedText::GetHeightFont(int nrLED) const { return font(nrLED).sizeY; }

int LedText::GetWidthText(int nrLED, std::u16string_view txt) const {
  const FontView f = font(nrLED);
  int w = 0;
  for (char16_t c : txt) w += f.width(glyphCode(c));
  return w;
}

int LedText::PutFont(int nrLED, int X, int Y, char16_t c) {
  const FontView f = font(nrLED);
  const int g = glyphCode(c);
  const int W = f.width(g);
  // The width and height come from the file and may exceed the cell: pixels outside the cell
  // are dark, so only the cell is read.
  const int rows = std::min(f.sizeY, f.cell);
  const int cols = std::min(W, f.cell);
  sLED* board = leds_.board(nrLED);
  if (board == nullptr) return W;
  // Pixels off the board are dropped: clip the glyph's rows and columns once.
  const int firstRow = std::max(0, -Y);
  const int endRow = std::min(rows, LEDY - Y);
  const int firstCol = std::max(0, -X);
  const int endCol = std::min(cols, LEDX - X);
  for (int r = firstRow; r < endRow; ++r) {
    const std::uint64_t bits = f.row(g, r);
    if (bits == 0) continue;
    for (int k = firstCol; k < endCol; ++k)
      if ((bits >> GlyphBit(f.cell, k)) & 1U)
        board->screen[static_cast<std::size_t>(X + k)][static_cast<std::size_t>(Y + r)] = 1;
  }
  return W;
}

void LedText::DrawText(int nrLED, int X, int Y, std::u16string_view txt) {
  for (char16_t c : txt) X += PutFont(nrLED, X, Y, c);
}

void LedText::DrawTextMidRect(int nrLED, std::u16string_view txt, int L, int T, int W, int H) {
  drawInBox(nrLED, txt, L, T, W, H, Align::Centre);
}

void LedText::DrawTextRightRect(int nrLED, std::u16string_view txt, int L, int T, int W, int H) {
  drawInBox(nrLED, txt, L, T, W, H, Align::Right);
}

void LedText::drawInBox(int nrLED, std::u16string_view txt, int L, int T, int W, int H, Align align) {
  const sLED* b = leds_.board(nrLED);
  if (b == nullptr) return;
  SetFont(TextScratchBoard, b->font);
  const int tw = GetWidthText(nrLED, txt);
  const int th = GetHeightFont(nrLED);
  // C++ division truncates toward zero, as the layout needs: a text larger than its box moves
  // up or left by half the excess, rounded toward zero.
  const int dy = (H - th) / 2;
  const int dx = align == Align::Centre ? (W - tw) / 2 : W - tw;
  leds_.ClearLED(TextScratchBoard);
  DrawText(TextScratchBoard, L + dx, T + dy, txt);
  leds_.CopyRect(TextScratchBoard, L, T, W, H, nrLED, L, T);
}

}  // namespace pelorin
