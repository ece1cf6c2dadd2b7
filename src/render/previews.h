#pragma once
// Preview images of the boards and hall displays, and the hook that tells the window one of them
// changed. The preview colours colour only the images, never pixel values.

#include <cstdint>
#include <functional>

#include "render/led_buffers.h"
#include "render/rgb_image.h"

namespace pelorin {

// Colours 0x00BBGGRR: LEDPen for lit pixels (red by default), LEDBack for dark ones (black).
struct PreviewColours {
  std::uint32_t LEDPen = 0x0000FF;
  std::uint32_t LEDBack = 0x000000;
  friend bool operator==(const PreviewColours&, const PreviewColours&) = default;
};

// 128 x 48 image of a board, 128 x 128 image of a hall display's screen.
[[nodiscard]] RgbImage boardImage(const sLED& board, PreviewColours colours);
[[nodiscard]] RgbImage hallImage(const sLEDBIG& hall, PreviewColours colours);

enum class PreviewKind { Board, Hall };

// Called on the window thread after a page or the hall composition repainted board nrLED (1..9)
// or hall display nrBIG (1..2): LEDSToImg and LEDBIGSToImg; never with another number. Empty:
// nobody watches.
using PreviewChanged = std::function<void(PreviewKind kind, int number)>;

}  // namespace pelorin
