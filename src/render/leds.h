#pragma once
// The clipped pixel primitives every drawing goes through. Slots are 1..LEDSlots; a slot number
// or coordinate outside its range is not an error: writes do nothing and reads return 0 (dark).
// Drawing stores 1 for lit and 0 for dark; readers only test for zero. Window thread only.

#include <cstdint>

#include "render/led_buffers.h"

namespace pelorin {

class Leds {
 public:
  explicit Leds(LedBuffers& buffers) : b_(buffers) {}
  Leds(const Leds&) = delete;
  Leds& operator=(const Leds&) = delete;

  [[nodiscard]] LedBuffers& buffers() { return b_; }
  [[nodiscard]] const LedBuffers& buffers() const { return b_; }
  // The slot's record, or nullptr outside 1..LEDSlots.
  [[nodiscard]] sLED* board(int nrLED) {
    return validSlot(nrLED) ? &b_.LEDS[static_cast<std::size_t>(nrLED)] : nullptr;
  }
  [[nodiscard]] const sLED* board(int nrLED) const {
    return validSlot(nrLED) ? &b_.LEDS[static_cast<std::size_t>(nrLED)] : nullptr;
  }
  [[nodiscard]] sLEDBIG* hall(int nrBIG) {
    return validSlot(nrBIG) ? &b_.LEDBig[static_cast<std::size_t>(nrBIG)] : nullptr;
  }
  [[nodiscard]] const sLEDBIG* hall(int nrBIG) const {
    return validSlot(nrBIG) ? &b_.LEDBig[static_cast<std::size_t>(nrBIG)] : nullptr;
  }

  // Board pixel (x 0..127, y 0..47); only the low byte of col is stored.
  void Pixel(int nrLED, int X, int Y, int col) {
    if (validSlot(nrLED) && inBoard(X, Y)) b_.LEDS[ix(nrLED)].screen[ix(X)][ix(Y)] = lowByte(col);
  }
  [[nodiscard]] int GetPixel(int nrLED, int X, int Y) const {
    return validSlot(nrLED) && inBoard(X, Y) ? b_.LEDS[ix(nrLED)].screen[ix(X)][ix(Y)] : 0;
  }
  // Hall-display screen pixel (x 0..127, y 0..127).
  void PixelBig(int nrLED, int X, int Y, int col) {
    if (validSlot(nrLED) && inScreen(X, Y)) b_.LEDBig[ix(nrLED)].screen[ix(X)][ix(Y)] = lowByte(col);
  }
  [[nodiscard]] int GetPixelBig(int nrLED, int X, int Y) const {
    return validSlot(nrLED) && inScreen(X, Y) ? b_.LEDBig[ix(nrLED)].screen[ix(X)][ix(Y)] : 0;
  }
  // Hall-display scroll-plane pixel (x 0..127, y 0..1023).
  void PixelBigPlane(int nrLED, int X, int Y, int col) {
    if (validSlot(nrLED) && inPlane(X, Y)) b_.LEDBig[ix(nrLED)].plane[ix(X)][ix(Y)] = lowByte(col);
  }
  [[nodiscard]] int GetPixelBigPlane(int nrLED, int X, int Y) const {
    return validSlot(nrLED) && inPlane(X, Y) ? b_.LEDBig[ix(nrLED)].plane[ix(X)][ix(Y)] : 0;
  }

  void ClearLED(int nrLED);
  void ClearLEDBIG(int nrLED);
  void ClearBIGLED(int nrLED) { ClearLEDBIG(nrLED); }  // the same operation under its second name
  void SETBIGLED(int nrLED);
  void ClearBIGPlane(int nrBIG);

  // Copies the W x H rectangle at (L, T) of board srcLED to (X, Y) of board dstLED, dark pixels
  // included; source pixels off the board read dark.
  void CopyRect(int srcLED, int L, int T, int W, int H, int dstLED, int X, int Y);
  // Board rows 0..min(_Height, 48) (row 48 reads dark) to plane rows Top.. of hall slot nrBIG.
  void CopyLED2BIG(int nrLED, int _Height, int nrBIG, int Top);
  // As CopyLED2BIG, into the screen; rows below screen row 127 are dropped.
  void CopyLED2LEDBIG(int nrLED, int _Height, int nrBIG, int Top);
  // Screen rows 0..iLEDBIGY := plane rows Top.. of the same slot.
  void CopyPlane2BIG(int nrPlane, int nrBIG, int Top);
  // Lights columns 20..108 of plane row Top (LineBIG) or screen row Top (LineLEDBIG).
  void LineBIG(int nrBIG, int Top);
  void LineLEDBIG(int nrBIG, int Top);

  static constexpr int LineLeft = 20;
  static constexpr int LineRight = 108;

 private:
  static constexpr bool validSlot(int n) { return n >= 1 && n <= LEDSlots; }
  static constexpr bool inBoard(int x, int y) { return x >= 0 && x < LEDX && y >= 0 && y < LEDY; }
  static constexpr bool inScreen(int x, int y) { return x >= 0 && x < LEDBIGX && y >= 0 && y < cLEDBIGY; }
  static constexpr bool inPlane(int x, int y) { return x >= 0 && x < LEDBIGX && y >= 0 && y < PlaneRows; }
  static constexpr std::size_t ix(int v) { return static_cast<std::size_t>(v); }
  static constexpr std::uint8_t lowByte(int col) { return static_cast<std::uint8_t>(col & 0xFF); }

  LedBuffers& b_;
};

}  // namespace pelorin
