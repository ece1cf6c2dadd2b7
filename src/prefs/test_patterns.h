#pragma once
// Test patterns of the display tests: whole-display light and dark, blinking, diagonal lines, a
// scrolling text and a brightness sweep on the target's hall display, and a 128 x 48 picture on
// a board. Patterns are drawn into the scratch slot 12 (hall screen for the effects, board for
// the picture) and sent to controllers 1 and 2 only. The window supplies the timer, the text
// drawing and the controls' state through Hooks. Window thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "link/controller_link.h"
#include "link/strips.h"
#include "render/led_buffers.h"
#include "render/leds.h"

namespace pelorin {

// Effects: the index of the effect combo.
namespace effect {
inline constexpr int Zapal = 0;
inline constexpr int Wygas = 1;
inline constexpr int Mrugaj_1s = 2;
inline constexpr int Skosne_linie = 3;
inline constexpr int Scroll_TEST = 4;
inline constexpr int Jasnosc = 5;
inline constexpr int Count = 6;
}  // namespace effect

// Timer interval of each effect in ms; 0 for the one-shot effects.
inline constexpr std::array<int, effect::Count> EffectInterval{0, 0, 1000, 250, 30, 1000};
inline constexpr int TestSlot = LEDSlots;        // scratch slot of the patterns
inline constexpr int ScrollTop = -48;            // where the scrolling text comes back in
inline constexpr int SweepTextRows = 70;         // the sweep's text row is 0..69
inline constexpr std::uint8_t PictureLit = 128;  // lit board pixel of a picture
inline constexpr int PictureThreshold = 128;     // red at or above this lights the pixel

inline constexpr const char* kNoTargetText =
    "Wybierz wyświetlacz klikając na prostokąt Stanowisko w sekcji Test połączenia";

// The test state; all zero at program start.
struct sTest {
  std::int32_t Typ = 0;
  std::int32_t Jasnosc = 0;  // level index 0..63; the level sent is Jasnosc + 1
  bool RUN = false;
  std::int32_t nr = 0;   // target controller, 0 = none
  std::int32_t pos = 0;  // phase of the timed effects
  std::int32_t dir = 0;  // sweep direction
};

// Samples a picture of width x height onto a 128 x 48 board: running double sums of the steps,
// rounded half to even, positions past the last column or row clamped to it. `red` gives the red
// component of a source pixel.
void SamplePicture(int width, int height, const std::function<int(int x, int y)>& red, BoardScreen& out);

class TestPatterns {
 public:
  struct Hooks {
    std::function<bool()> allDisplays;       // "Wszystkie LED" ticked
    std::function<int()> levelIndex;         // the level combo's index
    std::function<void(int ms)> startTimer;  // TimerTest on with this interval
    std::function<void()> stopTimer;         // TimerTest off
    std::function<bool()> timerActive;
    std::function<void(bool)> setStartEnabled;  // the START button
    std::function<void(int index)> showLevel;   // the level combo shows this index
    // Draws "TEST" with its top-left corner at (x, y) into the black 128 x 128 screen.
    std::function<void(HallScreen& screen, int x, int y)> drawText;
    std::function<int()> random;  // any non-negative number
    std::function<void(const std::string& text)> message;
  };

  TestPatterns(ControllerLink& link, LedBuffers& leds, Hooks hooks);

  sTest Test;

  void bStartClick();
  void bStopClick();
  void TimerTestTimer();
  void cbEffectChange(int index);
  void cbJasnoscChange(int index);
  void SetTestNumber(int number) { Test.nr = number; }
  void TestInit();
  // Stops a running effect as "Stop" does, before an upload takes the controller.
  void StopBeforeUpload();

  void SendTestJasnosc(int nrLED);
  void SendTestImg2LED(int nrLED);
  void DrawTest(int x, int y);

  // Whether a picture or START has somewhere to go (else the message is shown).
  [[nodiscard]] bool TargetChosen();
  // Samples the picture into the board scratch slot and sends it.
  void ShowPicture(int width, int height, const std::function<int(int x, int y)>& red);

 private:
  [[nodiscard]] bool all() const { return hooks_.allDisplays && hooks_.allDisplays(); }
  void sendStrips();
  void sweepStep();
  void setStartEnabled(bool on) {
    if (hooks_.setStartEnabled) hooks_.setStartEnabled(on);
  }
  void stopTimer() {
    if (hooks_.stopTimer) hooks_.stopTimer();
  }

  ControllerLink& link_;
  LedBuffers& buffers_;
  Leds leds_;
  Hooks hooks_;
};

}  // namespace pelorin
