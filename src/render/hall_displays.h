#pragma once
// The two hall displays: the bay boards stacked on each display's scroll plane, a clock and date
// line along the bottom of the screen, and a ring scroll of the window above it (screen rows
// 0..iLEDBIGY) when the stack is taller than that window. Window thread only.
//
// Screen rows: 0..113 scroll window, 115 separator, 118..127 clock line (board 11's rows 0..9).

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "render/render_context.h"

namespace pelorin {

inline constexpr int ClockLineBoard = 11;  // scratch board of the clock line

class HallDisplays {
 public:
  // Everything is borrowed and must outlive this object.
  explicit HallDisplays(const RenderContext& context) : c_(context) {}
  HallDisplays(const HallDisplays&) = delete;
  HallDisplays& operator=(const HallDisplays&) = delete;

  // Lowest lit row among rows 1..47 of board nrLED plus 3; 0 when those rows are dark.
  [[nodiscard]] int contentHeight(int nrLED) const;

  // Shares bays 1..9 between the displays and stacks their boards on both planes. Boards holding
  // the pixels last stacked leave both planes and screens as they are: they hold that stack still;
  // while every bay keeps its content height, only the bays that changed are copied anew.
  void CreateBigLEDS();
  // Clock line and separator on both screens.
  void LEDBIGDrawDataCzas();
  // Fills both scroll windows (static, or one scroll step) and reports both previews changed.
  void AnimateLedsBig();
  void AnimateLedsBigStep(int nrBIG);
  // Both screens and planes dark: the displays are sent dark outside working hours. The next
  // stacking stacks anew.
  void ClearHallDisplays();

  void LEDBIGSToImg(int nrBIG);

 private:
  // Which of bays 1..9 differ from the pixels last stacked (all of them while no stack stands);
  // remembers the boards either way.
  std::bitset<PeronCount + 1> changedSinceStacked(bool standing);
  // Darkens the plane rows the last stacking of display d wrote.
  void clearStackedRows(int d);

  RenderContext c_;
  // Bays 1..9 as last stacked, screen after screen; empty while no stack stands (before the first
  // stacking and after the darkening).
  std::vector<std::uint8_t> stackedBoards_;
  // planeheight each stacking left; -1: not stacked here yet
  std::array<int, LEDBigCount + 1> stackedHeight_{-1, -1, -1};
  // Each bay's content height as last stacked, and where its rows went: display and top row.
  struct Slot {
    int display = 0;
    int top = 0;
  };
  std::array<int, PeronCount + 1> stackedContent_{};
  std::array<Slot, PeronCount + 1> slots_{};
};

}  // namespace pelorin
