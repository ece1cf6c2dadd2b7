#include "render/leds.h"

#include <algorithm>

namespace pelorin {

void Leds::ClearLED(int nrLED) {
  if (sLED* b = board(nrLED)) b->screen = {};
}

void Leds::ClearLEDBIG(int nrLED) {
  if (sLEDBIG* h = hall(nrLED)) h->screen = {};
}

void Leds::SETBIGLED(int nrLED) {
  if (sLEDBIG* h = hall(nrLED))
    for (auto& column : h->screen) column.fill(1);
}

void Leds::ClearBIGPlane(int nrBIG) {
  if (sLEDBIG* h = hall(nrBIG)) h->plane = {};
}

void Leds::CopyRect(int srcLED, int L, int T, int W, int H, int dstLED, int X, int Y) {
  sLED* dst = board(dstLED);
  if (dst == nullptr || W < 1 || H < 1) return;
  if (srcLED != dstLED) {
    // Two boards never overlap: copy column by column, clipped once. A source pixel off its
    // board (or of an unknown board) reads dark; a destination pixel off the board is dropped.
    const sLED* src = board(srcLED);
    const int firstX = std::max(0, -X), endX = std::min(W, LEDX - X);
    const int firstY = std::max(0, -Y), endY = std::min(H, LEDY - Y);
    for (int rx = firstX; rx < endX; ++rx) {
      auto& column = dst->screen[static_cast<std::size_t>(X + rx)];
      for (int ry = firstY; ry < endY; ++ry)
        column[static_cast<std::size_t>(Y + ry)] =
            src != nullptr && inBoard(L + rx, T + ry)
                ? src->screen[static_cast<std::size_t>(L + rx)][static_cast<std::size_t>(T + ry)]
                : 0;
    }
    return;
  }
  // Within one board: row by row, left to right, one pixel at a time, so a copy behaves the same
  // whichever way the rectangles overlap.
  for (int ry = 0; ry < H; ++ry)
    for (int rx = 0; rx < W; ++rx) Pixel(dstLED, X + rx, Y + ry, GetPixel(srcLED, L + rx, T + ry));
}

// The copies below run once per hall composition over whole columns, so they work a column at a
// time (both buffers are column-major) with the clipping worked out once: a source pixel outside
// its buffer (an unknown board, board row 48, a plane row off the plane) reads dark, a destination
// pixel outside its buffer is dropped, exactly as pixel by pixel through the primitives.

namespace {

// Board rows 0..min(height, LEDY) of every column go to rows top.. of the destination columns
// (a plane or a screen); board row LEDY and an unknown board read dark.
template <std::size_t Rows>
void copyBoardRows(const sLED* src, int height, std::array<std::array<std::uint8_t, Rows>, LEDX>& dst,
                   int top) {
  if (height < 1) return;
  const int last = std::min(height, LEDY);
  const int first = std::max(0, -top);
  const int end = std::min(last, static_cast<int>(Rows) - 1 - top);
  for (int x = 0; x < LEDX; ++x) {
    auto& column = dst[static_cast<std::size_t>(x)];
    for (int y = first; y <= end; ++y)
      column[static_cast<std::size_t>(top + y)] =
          src != nullptr && y < LEDY ? src->screen[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]
                                     : 0;
  }
}

}  // namespace

void Leds::CopyLED2BIG(int nrLED, int _Height, int nrBIG, int Top) {
  if (sLEDBIG* dst = hall(nrBIG)) copyBoardRows(board(nrLED), _Height, dst->plane, Top);
}

void Leds::CopyLED2LEDBIG(int nrLED, int _Height, int nrBIG, int Top) {
  if (sLEDBIG* dst = hall(nrBIG)) copyBoardRows(board(nrLED), _Height, dst->screen, Top);
}

void Leds::CopyPlane2BIG(int /*nrPlane*/, int nrBIG, int Top) {
  // Every caller shows a display's own plane, so the plane is taken from nrBIG.
  sLEDBIG* h = hall(nrBIG);
  if (h == nullptr) return;
  for (int x = 0; x < LEDBIGX; ++x) {
    const auto& plane = h->plane[static_cast<std::size_t>(x)];
    auto& screen = h->screen[static_cast<std::size_t>(x)];
    for (int y = 0; y <= iLEDBIGY; ++y) {
      const int row = Top + y;
      screen[static_cast<std::size_t>(y)] =
          row >= 0 && row < PlaneRows ? plane[static_cast<std::size_t>(row)] : 0;
    }
  }
}

void Leds::LineBIG(int nrBIG, int Top) {
  for (int x = LineLeft; x <= LineRight; ++x) PixelBigPlane(nrBIG, x, Top, 1);
}

void Leds::LineLEDBIG(int nrBIG, int Top) {
  for (int x = LineLeft; x <= LineRight; ++x) PixelBig(nrBIG, x, Top, 1);
}

}  // namespace pelorin
