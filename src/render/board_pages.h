#pragma once
// The bay board pages: the bay's running runs when there are any, otherwise the page chosen for
// the bay (ShowType: 0 blank, 1 clock, 2 date and time, 3 weather, 4 next run). Every page starts
// from a cleared board and ends by reporting its preview changed; a page that would give the
// board the pixels it has leaves them (DrawnBoards). Window thread only.

#include <string>
#include <vector>

#include "core/schedules.h"
#include "render/render_context.h"

namespace pelorin {

// Page numbers of sLED::ShowType.
inline constexpr int PageBlank = 0, PageClock = 1, PageDateTime = 2, PageWeather = 3, PageNextRun = 4;

// Abbreviation of a run type on the one-run and the two-run board; empty for type 0 and for a
// type outside 0..4.
[[nodiscard]] std::u16string_view oneRunAbbreviation(int typ);
[[nodiscard]] std::u16string_view twoRunAbbreviation(int typ);

class BoardPages {
 public:
  // Everything is borrowed and must outlive this object.
  BoardPages(const RenderContext& context, TodaySchedules& schedules) : c_(context), schedules_(schedules) {}
  BoardPages(const BoardPages&) = delete;
  BoardPages& operator=(const BoardPages&) = delete;

  // Redraws board nrLED (a bay 1..9) from its schedule; a number outside 1..9 does nothing.
  void EngineRefreshLED(int nrLED);

  void LEDDrawZegar(int nrLED);
  void LEDDrawDataCzas(int nrLED);
  void LEDDrawPogoda(int nrLED);
  void LEDTrwajacaRelacja(int nrLED);
  void LEDNajblizszaRelacja(int nrLED);
  // One-run board of entry HarmoKurs (1-based) of the bay's schedule; an entry that is not in the
  // schedule gives a blank board.
  void LEDDrawRelacja(int nrLED, int HarmoKurs);
  // Two-run board of the first two entries of the schedules' TrwajaKursy.
  void LEDDrawTrwajaceKursy(int nrLED);

  void LEDSToImg(int nrLED);

 private:
  [[nodiscard]] int nowMinute() const { return c_.clock.civilNow().minuteOfDay(); }
  // The entry HarmoKurs of bay nrLED's schedule when it exists and goes today, else nullptr.
  [[nodiscard]] const sRelacjaHarmonogram* usedEntry(int nrLED, int HarmoKurs) const;
  void drawRunHalf(BoardSketch& s, const sRelacjaHarmonogram& e, int half);
  // Clears the sketch's board and draws it, unless the board shows it already.
  void draw(BoardSketch sketch) { c_.drawn.draw(c_.leds, std::move(sketch)); }

  RenderContext c_;
  TodaySchedules& schedules_;
};

}  // namespace pelorin
