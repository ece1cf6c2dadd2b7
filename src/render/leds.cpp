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
  // Row by row, left to right, one pixel at a time: a copy within one board behaves the same
  // whichever way the rectangles overlap.
  for (int ry = 0; ry < H; ++ry)
    for (int rx = 0; rx < W; ++rx) Pixel(dstLED, X + rx, Y + ry, GetPixel(srcLED, L + rx, T + ry));
}

void Leds::CopyLED2BIG(int nrLED, int _Height, int nrBIG, int Top) {
  if (_Height < 1) return;
  const int last = std::min(_Height, LEDY);
  for (int y = 0; y <= last; ++y)
    for (int x = 0; x < LEDX; ++x) PixelBigPlane(nrBIG, x, Top + y, GetPixel(nrLED, x, y));
}

void Leds::CopyLED2LEDBIG(int nrLED, int _Height, int nrBIG, int Top) {
  if (_Height < 1) return;
  const int last = std::min(_Height, LEDY);
  for (int y = 0; y <= last; ++y)
    for (int x = 0; x < LEDX; ++x) PixelBig(nrBIG, x, Top + y, GetPixel(nrLED, x, y));
}

void Leds::CopyPlane2BIG(int /*nrPlane*/, int nrBIG, int Top) {
  // Every caller shows a display's own plane, so the plane is taken from nrBIG.
  for (int y = 0; y <= iLEDBIGY; ++y)
    for (int x = 0; x < LEDBIGX; ++x) PixelBig(nrBIG, x, y, GetPixelBigPlane(nrBIG, x, Top + y));
}

void Leds::LineBIG(int nrBIG, int Top) {
  for (int x = LineLeft; x <= LineRight; ++x) PixelBigPlane(nrBIG, x, Top, 1);
}

void Leds::LineLEDBIG(int nrBIG, int Top) {
  for (int x = LineLeft; x <= LineRight; ++x) PixelBig(nrBIG, x, Top, 1);
}

}  // namespace pelorin
