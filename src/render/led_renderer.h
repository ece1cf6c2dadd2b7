#pragma once
// The renderer as the station holds it: the pixel primitives, the text operations, the board
// pages and the hall displays over one set of buffers, one graphic data and today's schedules.
//
//   LedRenderer r(buffers, flash, schedules, clock, [&](PreviewKind k, int n) { ... repaint preview ... });
//   r.inputs.infoBar.lData = u"14.12.2016";
//   r.pages.EngineRefreshLED(bay);                    // one bay per send-timer tick
//   r.hall.CreateBigLEDS(); r.hall.LEDBIGDrawDataCzas(); r.hall.AnimateLedsBig();  // on bay 1
//
// Everything passed in is borrowed and must outlive the renderer. Window thread only.

#include "render/board_pages.h"
#include "render/hall_displays.h"

namespace pelorin {

class LedRenderer {
 public:
  // `onPreviewChanged` hears of each board or hall display drawn anew; unset: nobody does.
  LedRenderer(LedBuffers& buffers, const sflashMono& flash, TodaySchedules& schedules, const Clock& clock,
              PreviewChanged onPreviewChanged = {})
      : previewChanged(std::move(onPreviewChanged)),
        leds(buffers),
        text(leds, flash),
        pages({leds, text, clock, inputs, previewChanged, drawn}, schedules),
        hall({leds, text, clock, inputs, previewChanged, drawn}) {}
  LedRenderer(const LedRenderer&) = delete;
  LedRenderer& operator=(const LedRenderer&) = delete;

  BoardInputs inputs;                   // filled by the station
  PreviewColours colours;               // LEDPen, LEDBack
  const PreviewChanged previewChanged;  // LEDSToImg / LEDBIGSToImg hook
  Leds leds;
  LedText text;
  // A redraw that would give a board the pixels it has leaves it alone. Forget after the graphic
  // data changed.
  DrawnBoards drawn;
  BoardPages pages;
  HallDisplays hall;

  [[nodiscard]] RgbImage boardPreview(int nrLED) const {
    const sLED* b = leds.board(nrLED);
    return b != nullptr ? boardImage(*b, colours) : RgbImage{};
  }
  [[nodiscard]] RgbImage hallPreview(int nrBIG) const {
    const sLEDBIG* h = leds.hall(nrBIG);
    return h != nullptr ? hallImage(*h, colours) : RgbImage{};
  }
};

}  // namespace pelorin
