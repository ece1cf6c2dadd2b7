/*
 * Turns a board's or hall display's column-major pixel buffer into an RGB preview image, painting
 * every nonzero pixel in the pen colour and every zero pixel in the background colour.
 */
#include "render/previews.h"

namespace pelorin {
namespace {

template <std::size_t W, std::size_t H>
RgbImage paint(const std::array<std::array<std::uint8_t, H>, W>& screen, PreviewColours colours) {
  RgbImage img(static_cast<int>(W), static_cast<int>(H));
  for (std::size_t x = 0; x < W; ++x)
    for (std::size_t y = 0; y < H; ++y)
      img.set(static_cast<int>(x), static_cast<int>(y), screen[x][y] != 0 ? colours.LEDPen : colours.LEDBack);
  return img;
}

}  // namespace

RgbImage boardImage(const sLED& board, PreviewColours colours) { return paint(board.screen, colours); }

RgbImage hallImage(const sLEDBIG& hall, PreviewColours colours) { return paint(hall.screen, colours); }

}  // namespace pelorin
