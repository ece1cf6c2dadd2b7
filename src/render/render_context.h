#pragma once
// What the board pages and the hall displays draw with and read from. All borrowed: the owner
// (LedRenderer) keeps them alive for as long as the pages and displays.

#include "platform/clock.h"
#include "render/board_inputs.h"
#include "render/board_sketch.h"
#include "render/led_text.h"
#include "render/previews.h"

namespace pelorin {

struct RenderContext {
  Leds& leds;
  LedText& text;
  const Clock& clock;
  const BoardInputs& inputs;
  const PreviewChanged& previewChanged;
  DrawnBoards& drawn;  // what each board was last drawn from
};

}  // namespace pelorin
