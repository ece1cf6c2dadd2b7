/*
 * Chooses and draws the page of a bay board. EngineRefreshLED asks the day's schedules, at the
 * current minute and within the dispatcher's run window, what is running: two or more running runs
 * give the two-run board, one gives the one-run board, and none gives the bay's ShowType page.
 * Each page builds a BoardSketch and passes it to draw(), where DrawnBoards skips a drawing the
 * board already shows; most pages then report the preview changed through LEDSToImg. The one-run
 * board's via text scrolls by a position kept in the bay's sLED record, so it moves only when that
 * board is drawn.
 */
#include "render/board_pages.h"

#include <array>
#include <utility>

#include "render/format_text.h"
#include "render/via_text.h"

namespace pelorin {
namespace {

// time is a minute of the day: 485 gives 485/60 = 8 and 485%60 = 5, so "8:05" after the prefix.
std::u16string departure(const char* prefix, int time) {
  return formatText("%s%d:%2.2d", prefix, time / 60, time % 60);
}

// The via text moves ViaStep to the left on each draw of a one-run board and jumps back to ViaHome
// once its right end, less ViaWrapMargin, has passed x 0.
constexpr int ViaScrollWidth = 101;  // a via text this wide or wider scrolls
constexpr int ViaHome = 27;          // x of a via text at rest, right of "przez "
constexpr int ViaStep = 2;
constexpr int ViaWrapMargin = 22;

}  // namespace

namespace {

struct Abbreviation {
  std::u16string_view oneRun;
  std::u16string_view twoRun;
};

// By run type 0..4; type 0 (ordinary) shows none.
constexpr std::array<Abbreviation, RunTypeCount> kAbbreviations{{
    {u"", u""},
    {u"przyspiesz.", u"przys."},
    {u"pospieszny", u"posp."},
    {u"eks.", u"eks."},
    {u"kom.", u"kom."},
}};

// The type comes from the timetable file: an unknown one has no abbreviation.
Abbreviation abbreviation(int typ) {
  // An index outside 0..RunTypeCount-1 gives an empty Abbreviation, so both views are empty rather
  // than read out of range.
  return typ >= 0 && typ < RunTypeCount ? kAbbreviations[static_cast<std::size_t>(typ)] : Abbreviation{};
}

}  // namespace

std::u16string_view oneRunAbbreviation(int typ) { return abbreviation(typ).oneRun; }

std::u16string_view twoRunAbbreviation(int typ) { return abbreviation(typ).twoRun; }

void BoardPages::EngineRefreshLED(int nrLED) {
  if (nrLED < 1 || nrLED > PeronCount) return;
  const int now = nowMinute();
  const RunWindow w = c_.inputs.runWindow;
  // Two running runs win over one, and a running run wins over the bay's chosen page.
  if (schedules_.IleTrwajacychKursow(nrLED, now, w) >= 2) {
    LEDDrawTrwajaceKursy(nrLED);
    return;
  }
  if (schedules_.TrwajacyKurs(nrLED, now, w) != 0) {
    LEDTrwajacaRelacja(nrLED);
    return;
  }
  switch (c_.leds.board(nrLED)->ShowType) {
    case PageBlank:
      // The blank page is an empty sketch: draw() clears the board and lights nothing.
      draw(BoardSketch(c_.text, nrLED));
      LEDSToImg(nrLED);
      break;
    case PageClock:
      LEDDrawZegar(nrLED);
      break;
    case PageDateTime:
      LEDDrawDataCzas(nrLED);
      break;
    case PageWeather:
      LEDDrawPogoda(nrLED);
      break;
    case PageNextRun:
      LEDNajblizszaRelacja(nrLED);
      break;
    default:
      break;  // an unknown page leaves the board as it is
  }
}

void BoardPages::LEDDrawZegar(int nrLED) {
  BoardSketch s(c_.text, nrLED);
  const CivilTime t = c_.clock.civilNow();
  s.SetFont(fnt16_1);
  s.DrawTextMidRect(formatText("%d:%2.2d:%2.2d", t.hour, t.minute, t.second), 0, -1, 128, 16);
  draw(std::move(s));
  LEDSToImg(nrLED);
}

void BoardPages::LEDDrawDataCzas(int nrLED) {
  BoardSketch s(c_.text, nrLED);
  const CivilTime t = c_.clock.civilNow();
  s.SetFont(fnt16_1);
  s.DrawTextMidRect(c_.inputs.infoBar.lData + u"   " + formatText("%d:%2.2d", t.hour, t.minute), 0, -1, 128,
                    16);
  draw(std::move(s));
  LEDSToImg(nrLED);
}

void BoardPages::LEDDrawPogoda(int nrLED) {
  BoardSketch s(c_.text, nrLED);
  s.SetFont(fnt8_3);
  const InfoBarTexts& bar = c_.inputs.infoBar;
  s.DrawTextMidRect(u"Temperatura " + bar.lTemp, 0, 0, 128, 8);
  s.DrawTextMidRect(u"Wilgotność " + bar.lWilgoc, 0, 9, 128, 8);
  s.DrawTextMidRect(u"Ciśnienie " + bar.lCisnienie, 0, 18, 128, 8);
  draw(std::move(s));
  LEDSToImg(nrLED);
}

void BoardPages::LEDTrwajacaRelacja(int nrLED) {
  const int k = schedules_.TrwajacyKurs(nrLED, nowMinute(), c_.inputs.runWindow);
  if (k >= 1) {
    LEDDrawRelacja(nrLED, k);
  } else {
    draw(BoardSketch(c_.text, nrLED));  // cleared, and its preview left as it was
  }
}

void BoardPages::LEDNajblizszaRelacja(int nrLED) {
  const int k = schedules_.NajblizszyKurs(nrLED, nowMinute(), c_.inputs.runWindow);
  if (k >= 1) {
    LEDDrawRelacja(nrLED, k);
    return;
  }
  // With no coming run, the board is cleared and, unlike LEDTrwajacaRelacja, its preview is
  // reported.
  draw(BoardSketch(c_.text, nrLED));
  LEDSToImg(nrLED);
}

const sRelacjaHarmonogram* BoardPages::usedEntry(int nrLED, int HarmoKurs) const {
  // The index may come from a schedule handed back by an editor or the remote console: only
  // entries inside the schedule's count are read.
  const sHarmonogram* h = schedules_.slot(nrLED);
  // The check runs before entry() is called, so HarmoKurs 0 or past count() never reaches the
  // schedule's storage.
  if (h == nullptr || HarmoKurs < 1 || HarmoKurs > h->count()) return nullptr;
  const sRelacjaHarmonogram& e = h->entry(HarmoKurs);
  return e.used ? &e : nullptr;
}

void BoardPages::LEDDrawRelacja(int nrLED, int HarmoKurs) {
  sLED* board = c_.leds.board(nrLED);
  // A missing board record returns before anything is drawn or reported.
  if (board == nullptr) return;
  BoardSketch s(c_.text, nrLED);
  const sRelacjaHarmonogram* e = usedEntry(nrLED, HarmoKurs);
  // A missing or unused entry leaves the sketch empty, so the board is cleared and still reported.
  if (e != nullptr) {
    s.SetFont(fnt16_0);
    const std::u16string v = PreparePrzez(cp1250ToText(e->przez1.bytes()), cp1250ToText(e->przez2.bytes()));
    const int w = s.GetWidthText(v);
    board->przezWidth = w;
    std::u16string via = v;
    // Example with w = 120: przezPos goes 27, 25, ... down to -99, where -99 + 120 - 22 = -1 < 0
    // sends it back to 27.
    if (w >= ViaScrollWidth) {
      board->przezPos -= ViaStep;
      // The text is doubled with ", " between so that its start follows its end on the board while
      // it scrolls.
      via = v + u", " + v;
      if (board->przezPos + w - ViaWrapMargin < 0) board->przezPos = ViaHome;
    } else {
      // A text narrower than ViaScrollWidth stays at rest, and any earlier scroll position is
      // dropped.
      board->przezPos = ViaHome;
    }

    s.SetFont(fnt16_2);
    s.PutFont(0, 0, char16_t{5});  // bus pictogram
    s.DrawText(18, 0, departure("", e->time));
    s.SetFont(fnt16_1);
    s.DrawTextMidRect(cp1250ToText(e->cel.bytes()), 0, 14, 127, 16);
    if (!v.empty()) {
      s.SetFont(fnt16_0);
      s.DrawText(board->przezPos, 28, via);
      s.DrawTextRightRect(u"przez ", 0, 27, 27, 16);
    }
    if (e->typ != 0) {
      s.SetFont(fnt8_3);
      s.DrawText(60, 2, oneRunAbbreviation(e->typ));
    }
    s.SetFont(fnt16_0);
    s.DrawTextRightRect(formatText("St:%d", nrLED), 110, 2, 18, 12);
  }
  draw(std::move(s));
  LEDSToImg(nrLED);
}

void BoardPages::drawRunHalf(BoardSketch& s, const sRelacjaHarmonogram& e, int half) {
  // The first run takes the rows from 0, the second those from 26, under the separator at row 24.
  const int top = half == 0 ? 0 : 26;
  s.SetFont(fnt16_1);
  s.DrawTextMidRect(cp1250ToText(e.cel.bytes()), 0, half == 0 ? 10 : 35, 127, 16);
  s.SetFont(fnt16_0);
  s.DrawText(0, top, departure("odjazd ", e.time));
  s.SetFont(fnt8_3);
  s.DrawText(63, half == 0 ? 2 : 27, twoRunAbbreviation(e.typ));
  if (half == 1)  // separator between the two runs
    for (int x = Leds::LineLeft; x <= Leds::LineRight; ++x) s.Pixel(x, 24);
  // Only an ordinary run (type 0) shows the bay number in its half.
  if (e.typ == 0) {
    s.SetFont(fnt16_0);
    s.DrawTextRightRect(formatText("St:%d", s.board()), 110, top, 18, 12);
  }
}

void BoardPages::LEDDrawTrwajaceKursy(int nrLED) {
  if (c_.leds.board(nrLED) == nullptr) return;
  BoardSketch s(c_.text, nrLED);
  const tTrwajaKursy& running = schedules_.TrwajaKursy;
  // Each half is drawn only when its index names a used entry, so one missing run leaves its half
  // dark, and both missing give a cleared board.
  if (const sRelacjaHarmonogram* a = usedEntry(nrLED, running.harmo[0])) drawRunHalf(s, *a, 0);
  if (const sRelacjaHarmonogram* b = usedEntry(nrLED, running.harmo[1])) drawRunHalf(s, *b, 1);
  draw(std::move(s));
  LEDSToImg(nrLED);
}

void BoardPages::LEDSToImg(int nrLED) {
  // Only the bays have previews; the hook never hears of another number.
  if (c_.previewChanged && nrLED >= 1 && nrLED <= PeronCount) c_.previewChanged(PreviewKind::Board, nrLED);
}

}  // namespace pelorin
