#include "render/hall_displays.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "render/format_text.h"

namespace pelorin {
namespace {

constexpr int SeparatorRow = iLEDBIGY + 2;                // 115
constexpr int ClockLineTop = iLEDBIGY + 5;                // 118
constexpr int ClockLineCopyHeight = cLEDBIGY - iLEDBIGY;  // 15: rows past the screen fall off

}  // namespace

int HallDisplays::contentHeight(int nrLED) const {
  const sLED* b = c_.leds.board(nrLED);
  if (b == nullptr) return 0;
  // Row 0 is not examined: a board lit only there counts as empty.
  for (int y = LEDY - 1; y >= 1; --y)
    for (int x = 0; x < LEDX; ++x)
      if (b->screen[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] != 0) return y + 3;
  return 0;
}

std::bitset<PeronCount + 1> HallDisplays::changedSinceStacked(bool standing) {
  constexpr std::size_t boardBytes = sizeof(sLED::screen);
  stackedBoards_.resize(PeronCount * boardBytes);
  std::bitset<PeronCount + 1> changed;
  for (int k = 1; k <= PeronCount; ++k) {
    const auto& screen = c_.leds.buffers().LEDS[static_cast<std::size_t>(k)].screen;
    std::uint8_t* kept = stackedBoards_.data() + static_cast<std::size_t>(k - 1) * boardBytes;
    if (standing && std::memcmp(kept, screen.data(), boardBytes) == 0) continue;
    changed.set(static_cast<std::size_t>(k));
    std::memcpy(kept, screen.data(), boardBytes);
  }
  return changed;
}

void HallDisplays::clearStackedRows(int d) {
  sLEDBIG& hall = c_.leds.buffers().LEDBig[static_cast<std::size_t>(d)];
  // A stacking writes rows below its planeheight only; a plane never stacked here, or whose
  // height was set from outside, is cleared whole.
  const auto kept = static_cast<std::size_t>(d);
  const int last = stackedHeight_[kept] == hall.planeheight ? hall.planeheight : PlaneRows - 1;
  const auto rows = static_cast<std::size_t>(std::clamp(last + 1, 0, PlaneRows));
  for (auto& column : hall.plane) std::fill_n(column.begin(), rows, std::uint8_t{0});
}

void HallDisplays::CreateBigLEDS() {
  const bool standing = !stackedBoards_.empty();
  const std::bitset<PeronCount + 1> changed = changedSinceStacked(standing);
  bool planesKept = standing;
  for (int d = 1; d <= LEDBigCount; ++d)
    planesKept = planesKept && c_.leds.buffers().LEDBig[static_cast<std::size_t>(d)].planeheight ==
                                   stackedHeight_[static_cast<std::size_t>(d)];
  if (planesKept && changed.none()) return;

  std::array<int, PeronCount + 1> h = stackedContent_;
  for (int k = 1; k <= PeronCount; ++k)
    if (!planesKept || changed[static_cast<std::size_t>(k)])
      h[static_cast<std::size_t>(k)] = contentHeight(k);
  if (planesKept && h == stackedContent_) {
    // Every bay keeps its height and so its place: the ones that changed are copied over their
    // own rows, which hold nothing else.
    for (int k = 1; k <= PeronCount; ++k) {
      const auto i = static_cast<std::size_t>(k);
      if (changed[i] && h[i] > 0) c_.leds.CopyLED2BIG(k, h[i], slots_[i].display, slots_[i].top);
    }
    return;
  }

  const int A = h[1] + h[2] + h[3] + h[4];
  const int B = h[6] + h[7] + h[8] + h[9];
  // Bay 5 joins the display whose other four bays are lower; display 2 on a tie.
  const int lastOfFirst = A < B ? 5 : 4;

  for (int d = 1; d <= LEDBigCount; ++d) {
    c_.leds.ClearLEDBIG(d);
    clearStackedRows(d);
  }
  for (int d = 1; d <= LEDBigCount; ++d) {
    const int first = d == 1 ? 1 : lastOfFirst + 1;
    const int last = d == 1 ? lastOfFirst : PeronCount;
    int y = 0;
    for (int k = first; k <= last; ++k) {
      const int hk = h[static_cast<std::size_t>(k)];
      if (hk <= 0) continue;
      slots_[static_cast<std::size_t>(k)] = {d, y + 1};
      c_.leds.CopyLED2BIG(k, hk, d, y + 1);
      y += hk + 2;
      c_.leds.LineBIG(d, y);
      y += 2;
    }
    c_.leds.hall(d)->planeheight = y;
    stackedHeight_[static_cast<std::size_t>(d)] = y;
  }
  stackedContent_ = h;
}

void HallDisplays::LEDBIGDrawDataCzas() {
  const CivilTime t = c_.clock.civilNow();
  BoardSketch s(c_.text, ClockLineBoard);
  s.SetFont(fnt16_1);
  s.DrawTextMidRect(
      c_.inputs.infoBar.lData + u"   " + formatText("%d:%2.2d:%2.2d", t.hour, t.minute, t.second), 0, -1, 128,
      16);
  c_.drawn.draw(c_.leds, std::move(s));  // the line changes once a second
  for (int d = 1; d <= LEDBigCount; ++d)
    c_.leds.CopyLED2LEDBIG(ClockLineBoard, ClockLineCopyHeight, d, ClockLineTop);
  for (int d = 1; d <= LEDBigCount; ++d) c_.leds.LineLEDBIG(d, SeparatorRow);
}

void HallDisplays::AnimateLedsBig() {
  for (int d = 1; d <= LEDBigCount; ++d) {
    sLEDBIG& hall = *c_.leds.hall(d);
    if (hall.planeheight > iLEDBIGY) {
      AnimateLedsBigStep(d);
      LEDBIGSToImg(d);
      if (hall.planepos > hall.planeheight) hall.planepos = 0;
    } else {
      c_.leds.CopyPlane2BIG(d, d, 0);
      LEDBIGSToImg(d);
    }
  }
}

void HallDisplays::AnimateLedsBigStep(int nrBIG) {
  sLEDBIG* hall = c_.leds.hall(nrBIG);
  if (hall == nullptr) return;
  hall->planepos += 1;
  const int t = hall->planepos;
  const int h = hall->planeheight;
  // Plane rows 0..h form a ring: below row h the window goes on with row 0. A row off the plane
  // reads dark. Column by column: both buffers are column-major.
  for (int x = 0; x < LEDBIGX; ++x) {
    const auto& plane = hall->plane[static_cast<std::size_t>(x)];
    auto& screen = hall->screen[static_cast<std::size_t>(x)];
    for (int y = 0; y <= iLEDBIGY; ++y) {
      const int src = t + y <= h ? t + y : t + y - (h + 1);
      screen[static_cast<std::size_t>(y)] =
          src >= 0 && src < PlaneRows ? plane[static_cast<std::size_t>(src)] : 0;
    }
  }
}

void HallDisplays::ClearHallDisplays() {
  stackedBoards_.clear();
  for (int d = 1; d <= LEDBigCount; ++d) {
    c_.leds.ClearLEDBIG(d);
    c_.leds.ClearBIGPlane(d);
  }
}

void HallDisplays::LEDBIGSToImg(int nrBIG) {
  if (c_.previewChanged && nrBIG >= 1 && nrBIG <= LEDBigCount) c_.previewChanged(PreviewKind::Hall, nrBIG);
}

}  // namespace pelorin
