#pragma once
// The connection test of a controller: a CONNECT with a fresh handle, then a counted wait on the
// window thread until the controller echoes it. A lamp test makes up to three attempts and, once
// answered, asks for the controller's information, brightness table and light level; an upload
// opens with up to three attempts; the automatic test makes one attempt on controllers 1 and 2
// in turn. Each wait is bounded by its count of passes, not by the clock. Window thread only;
// the replies reach the flags through the pump's processing of pending window events.

#include <cstdint>
#include <functional>

#include "link/controller_link.h"
#include "platform/progress.h"
#include "render/led_buffers.h"

namespace pelorin {

inline constexpr int ReplyWaitRounds = 1000;  // passes of one attempt's wait
inline constexpr int ConnectAttempts = 3;     // attempts of a lamp test
inline constexpr int AutomaticTestDelayMs = 50;

// Lamp colours, 0x00BBGGRR.
enum class LampColour : std::uint32_t {
  Grey = 0xA0A0A0,   // not tested since the window opened
  Black = 0x000000,  // test running
  Green = 0x00A000,  // answered
  Red = 0x0000FF,    // no answer
};

// How one attempt ended.
enum class AttemptResult { Answered, WrongHandle, Silent, Cancelled, NoController };

class ConnectionTest {
 public:
  // What the test shows in its window; each may stay unset (then nothing is shown).
  struct Hooks {
    std::function<void(int n, LampColour colour)> setLamp;  // colour and repaint
    std::function<void(int n)> setTestNumber;               // SetTestNumber of the display tests
  };

  // `pump` makes the passes of the wait (sleep 1 ms, process pending events); tests pass a fast
  // sleeper. `progress` is shown during each attempt.
  ConnectionTest(ControllerLink& link, const LedBuffers& leds, ProgressWindow& progress, EventPump pump,
                 Hooks hooks = {});

  // One attempt on controller 1..3 (anything else: false at once, nothing sent or shown).
  [[nodiscard]] bool LedConnect(int LEDnr, int proba);
  [[nodiscard]] AttemptResult Attempt(int LEDnr, int proba);

  // The test an upload opens with: attempts 1, 2 and 3 on controller n, stopping at the first
  // answered one; the lamps stay as they are. Whether the controller answered.
  [[nodiscard]] bool ControllerAnswers(int LEDnr);

  // The lamp test of controller n: lamp black, up to three attempts, lamp green or red; after an
  // answer the three requests InfoGapRounds passes apart and the test target for the display
  // tests. A press on "Anuluj" ends the whole test (red). Returns whether it was answered.
  bool LampTest(int n);

  // One automatic test: the next of controllers 1 and 2, lamp grey, a short sleep, one attempt.
  // Returns the controller tested.
  int AutomaticTest();

  [[nodiscard]] bool Running() const { return running_; }

 private:
  void lamp(int n, LampColour c) {
    if (hooks_.setLamp) hooks_.setLamp(n, c);
  }

  ControllerLink& link_;
  const LedBuffers& leds_;
  ProgressWindow& progress_;
  EventPump pump_;
  Hooks hooks_;
  int counter_ = 1;
  bool running_ = false;
};

}  // namespace pelorin
