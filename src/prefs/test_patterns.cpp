/*
 * Runs the display test effects. The window's controls and timer call in here and change the
 * shared Test state. Patterns are drawn into scratch slot TestSlot, either through leds_ or
 * through buffers_, and sent to controllers 1 and 2 through link_. START checks there is a target
 * and applies the brightness level. It then either sends a one-shot pattern or starts the window's
 * timer, whose ticks reach TimerTestTimer. STOP blanks the board slot and sends the blank picture
 * and the configs. Pictures are sampled onto the board screen and sent as one board image.
 */
#include "prefs/test_patterns.h"

#include <algorithm>
#include <cmath>

#include "link/datagrams.h"
#include "link/strips.h"

namespace pelorin {
namespace {

// Nearest whole position, halves to the even neighbour, kept inside 0..last.
int sampleIndex(double position, int last) {
  // A running sum of 2.5 picks source column 2, and 3.5 picks column 4.
  const double rounded = std::nearbyint(position);  // default rounding mode: to nearest, ties to even
  return std::clamp(static_cast<int>(rounded), 0, last);
}

}  // namespace

void SamplePicture(int width, int height, const std::function<int(int x, int y)>& red, BoardScreen& out) {
  // Cleared first so an empty or negative size leaves a black board.
  for (auto& column : out) column.fill(0);
  if (width <= 0 || height <= 0) return;
  const double stepX = static_cast<double>(width) / LEDX;
  const double stepY = static_cast<double>(height) / LEDY;
  double sy = 0;
  for (int y = 0; y < LEDY; ++y, sy += stepY) {
    double sx = 0;
    // The source row is fixed for the whole output row, so it is computed once per row.
    const int py = sampleIndex(sy, height - 1);
    for (int x = 0; x < LEDX; ++x, sx += stepX) {
      const int px = sampleIndex(sx, width - 1);
      // The board is indexed column first, as [x][y].
      out[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
          red(px, py) >= PictureThreshold ? PictureLit : 0;
    }
  }
}

TestPatterns::TestPatterns(ControllerLink& link, LedBuffers& leds, Hooks hooks)
    : link_(link), buffers_(leds), leds_(leds), hooks_(std::move(hooks)) {}

bool TestPatterns::TargetChosen() {
  // A target exists when all displays are ticked or a controller number has been set.
  if (all() || Test.nr != 0) return true;
  if (hooks_.message) hooks_.message(kNoTargetText);
  return false;
}

void TestPatterns::SendTestJasnosc(int nrLED) {
  LightTable levels{};
  // Every entry gets the same level, one above the index, so index 0 sends level 1.
  levels.fill(static_cast<std::uint8_t>(Test.Jasnosc + 1));
  const auto send = [&](int n) {
    // Only controllers 1 and 2 are sent; 0 or any other number sends nothing.
    if (n != 1 && n != 2) return;
    link_.SendDatagram(buffers_.LEDS[static_cast<std::size_t>(n)].IPString.bytes(),
                       buildSPWMTAB(static_cast<std::uint8_t>(n), levels));
  };
  if (all()) {
    send(1);
    send(2);
  } else {
    send(nrLED);
  }
}

void TestPatterns::SendTestImg2LED(int nrLED) {
  // The board image is built once, and the same bytes go to each controller.
  const auto picture = buildBoardImage(buffers_.LEDS[TestSlot].screen);
  const auto send = [&](int n) {
    if (n != 1 && n != 2) return;
    link_.SendDatagram(buffers_.LEDS[static_cast<std::size_t>(n)].IPString.bytes(), picture);
  };
  if (all()) {
    send(1);
    send(2);
  } else {
    send(nrLED);
  }
}

void TestPatterns::sendStrips() {
  for (int strip = 0; strip < StripCount; ++strip) link_.SendTestImgLED(Test.nr, strip);
}

void TestPatterns::DrawTest(int x, int y) {
  auto& screen = buffers_.LEDBig[TestSlot].screen;
  // Cleared before each draw so the text's previous position leaves no trail.
  for (auto& column : screen) column.fill(0);
  if (hooks_.drawText) hooks_.drawText(screen, x, y);
}

void TestPatterns::cbEffectChange(int index) { Test.Typ = index; }

void TestPatterns::cbJasnoscChange(int index) {
  Test.Jasnosc = index;
  SendTestJasnosc(Test.nr);
}

void TestPatterns::bStartClick() {
  if (!TargetChosen()) return;
  setStartEnabled(false);
  Test.RUN = true;
  if (Test.Typ < 0 || Test.Typ >= effect::Count) return;
  // The combo's level, if the hook exists, is applied and sent before the effect starts.
  cbJasnoscChange(hooks_.levelIndex ? hooks_.levelIndex() : Test.Jasnosc);
  switch (Test.Typ) {
    // The one-shot effects light or clear the whole hall slot and send it once. RUN then drops,
    // but START stays disabled until Stop re-enables it.
    case effect::Zapal:
    case effect::Wygas:
      if (Test.Typ == effect::Zapal) {
        leds_.SETBIGLED(TestSlot);
      } else {
        leds_.ClearBIGLED(TestSlot);
      }
      sendStrips();
      stopTimer();
      Test.RUN = false;
      break;
    default:
      // For example, Skosne_linie ticks every 250 ms.
      if (hooks_.startTimer) hooks_.startTimer(EffectInterval[static_cast<std::size_t>(Test.Typ)]);
      break;
  }
}

void TestPatterns::bStopClick() {
  setStartEnabled(true);
  Test.RUN = false;
  stopTimer();
  leds_.ClearLED(TestSlot);
  SendTestImg2LED(Test.nr);
  link_.SendConfigsToLED();
}

void TestPatterns::StopBeforeUpload() {
  // This also stops when the timer runs while RUN is false.
  if (Test.RUN || (hooks_.timerActive && hooks_.timerActive())) bStopClick();
}

void TestPatterns::sweepStep() {
  Test.Jasnosc += Test.dir;
  // The direction is normalised after the add, so a dir of 0 moves nothing this step and becomes
  // 1.
  Test.dir = Test.dir <= 0 && Test.dir != 0 ? -1 : 1;
  // With LightLevelMax M, the index reaches M-1 once, then goes on to M-2 downward. At the bottom,
  // 0 is reached once, then 1 upward, so neither end repeats.
  if (Test.Jasnosc > LightLevelMax - 1) {
    Test.Jasnosc = LightLevelMax - 2;
    Test.dir = -1;
  } else if (Test.Jasnosc < 0) {
    Test.Jasnosc = 1;
    Test.dir = 1;
  }
  SendTestJasnosc(Test.nr);
}

void TestPatterns::TimerTestTimer() {
  switch (Test.Typ) {
    case effect::Mrugaj_1s:
      if (Test.pos == 1) {
        leds_.SETBIGLED(TestSlot);
      } else {
        leds_.ClearBIGLED(TestSlot);
      }
      // pos alternates 0 and 1; the screen is lit on ticks where pos was 1.
      Test.pos = (Test.pos + 1) & 1;
      sendStrips();
      break;
    case effect::Skosne_linie:
      leds_.ClearBIGLED(TestSlot);
      for (int y = 0; y < cLEDBIGY; ++y)
        for (int j = 0; j < 16; ++j) leds_.PixelBig(TestSlot, 8 * j + Test.pos + y, y, 1);
      Test.pos = (Test.pos + 1) & 7;
      sendStrips();
      break;
    case effect::Scroll_TEST:
      // The text moves down one row per tick. Once past cLEDBIGY it restarts at ScrollTop, above
      // the screen, and slides back in.
      if (++Test.pos > cLEDBIGY) Test.pos = ScrollTop;
      DrawTest(0, Test.pos);
      sendStrips();
      break;
    case effect::Jasnosc: {
      sweepStep();
      // The row is random in 0..SweepTextRows-1, or 0 without the hook.
      const int r = hooks_.random ? hooks_.random() % SweepTextRows : 0;
      DrawTest(0, r);
      sendStrips();
      break;
    }
    default:
      break;
  }
}

void TestPatterns::TestInit() {
  Test.RUN = false;
  stopTimer();
  // Level 12 is set and shown in the combo. dir 1 makes a sweep start upward, and nr 0 means no
  // target until SetTestNumber.
  Test.Jasnosc = 12;
  if (hooks_.showLevel) hooks_.showLevel(12);
  Test.nr = 0;
  Test.pos = 0;
  Test.dir = 1;
}

void TestPatterns::ShowPicture(int width, int height, const std::function<int(int x, int y)>& red) {
  SamplePicture(width, height, red, buffers_.LEDS[TestSlot].screen);
  if (all()) {
    SendTestImg2LED(1);
    SendTestImg2LED(2);
  } else {
    SendTestImg2LED(Test.nr);
  }
}

}  // namespace pelorin
