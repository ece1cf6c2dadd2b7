#pragma once
// A tiny graphic data whose glyphs are known boxes, so text tests can say exactly which pixels
// are lit: every glyph of a font is `width` wide and lit in columns 0..width-2 of rows
// 0..sizeY-1, leaving one dark column between glyphs. Single glyphs can be redrawn by hand.

#include <cstdint>
#include <memory>
#include <string>

#include "core/flash.h"
#include "render/led_buffers.h"

namespace pelorin::test {

struct BoxFont {
  int width;
  int sizeY;
};

inline std::uint64_t leftBits(int cell, int columns) {
  std::uint64_t v = 0;
  for (int k = 0; k < columns; ++k) v |= std::uint64_t{1} << (cell - 1 - k);
  return v;
}

template <typename Font, int Cell>
void fillBoxes(Font& f, BoxFont box) {
  f.sizeY = static_cast<std::uint8_t>(box.sizeY);
  for (std::size_t g = 0; g < 256; ++g) {
    f.width[g] = static_cast<std::uint8_t>(box.width);
    for (int r = 0; r < box.sizeY && r < Cell; ++r)
      f.data[g][static_cast<std::size_t>(r)] =
          static_cast<typename std::remove_reference_t<decltype(f.data[g][0])>>(
              leftBits(Cell, box.width - 1));
  }
}

// The 8-row fonts 4 wide and 7 high, the 16-row fonts 6 wide and 14 high; the larger ones stay empty.
inline std::unique_ptr<sflashMono> boxFlash(BoxFont f8 = {4, 7}, BoxFont f16 = {6, 14}) {
  auto flash = std::make_unique<sflashMono>();
  for (auto& f : flash->font8) fillBoxes<sfont8, 8>(f, f8);
  for (auto& f : flash->font16) fillBoxes<sfont16, 16>(f, f16);
  return flash;
}

// One row of a board as text, '#' lit and '.' dark, columns x0..x1.
inline std::string rowText(const sLED& b, int y, int x0 = 0, int x1 = LEDX - 1) {
  std::string s;
  for (int x = x0; x <= x1; ++x)
    s += b.screen[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] != 0 ? '#' : '.';
  return s;
}

inline int litCount(const sLED& b) {
  int n = 0;
  for (const auto& col : b.screen)
    for (auto p : col) n += p != 0;
  return n;
}

// Leftmost and rightmost lit column of board rows y0..y1; {-1, -1} when dark.
struct Span {
  int left = -1;
  int right = -1;
  friend bool operator==(const Span&, const Span&) = default;
};
inline Span litSpan(const sLED& b, int y0, int y1, int x0 = 0, int x1 = LEDX - 1) {
  Span s;
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y)
      if (b.screen[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] != 0) {
        if (s.left < 0) s.left = x;
        s.right = x;
      }
  return s;
}

}  // namespace pelorin::test
