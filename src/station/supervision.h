#pragma once
// The two timers of the supervision loop as plain logic: the one-second main timer that notices
// minute, hour and day changes, and the 10 ms send timer that redraws one bay board per tick and
// sends the hall displays after bay 1. The station supplies the actions and the ticks; tests
// drive the same logic with a hand-moved clock.
//
// Every action runs guarded: an error in one (an address that names nothing, a damaged file)
// ends that action only. The remaining actions of the tick still run and the bay cycle moves on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/error_sink.h"

namespace pelorin {

// Runs `action` (when set) and swallows what it throws; `onError` (when set) hears of it.
void runGuarded(std::string_view step, const std::function<void()>& action, const ErrorSink& onError);

struct MainTimerActions {
  std::function<void()> switchSendTimerOn;
  std::function<void()> recoveryBigImages;  // re-show the eleven previews
  std::function<void()> makePlayList;       // announcement play list of this minute
  std::function<void()> testInternetConnection;
  std::function<void()> sendClockToClockDisplay;  // date and time to controller address 3
  std::function<void()> sendConfigsToLED;         // configuration push to addresses 1 and 2
  std::function<void()> rebuildSchedules;         // today's schedules of bays 1..9
  std::function<void()> broadcastPresence;
  std::function<void()> rebuildStatusLines;
  ErrorSink onError;
};

class MainTimerLogic {
 public:
  explicit MainTimerLogic(MainTimerActions actions) : a_(std::move(actions)) {}

  // One tick at local time `now`.
  void tick(const CivilTime& now);

  [[nodiscard]] int tickCounter() const { return tickCounter_; }

 private:
  MainTimerActions a_;
  // The previous tick's clock values; all 0 before the first tick.
  int prevMinute_ = 0;
  int prevHour_ = 0;
  int prevDay_ = 0;
  std::optional<int> prevUtcOffset_;
  int tickCounter_ = 0;
};

struct SendTimerActions {
  std::function<bool()> displaysPaused;       // unset: never (the preferences window pauses them)
  std::function<void(int bay)> refreshBoard;  // redraw the board and preview of bay 1..9
  std::function<void()> createBigLeds;        // stack the boards on the hall displays
  std::function<void()> drawClockLine;
  std::function<void()> animateHalls;        // scroll window, one step when the stack is tall
  std::function<bool()> insideWorkingHours;  // unset: always
  std::function<void()> clearHalls;
  std::function<void()> sendHallImages;  // 1A 2A 1B 2B 1C 2C 1D 2D
  ErrorSink onError;
};

class SendTimerLogic {
 public:
  explicit SendTimerLogic(SendTimerActions actions) : a_(std::move(actions)) {}

  void tick();

  // The bay the next tick redraws, 1..9.
  [[nodiscard]] int RefreshLED() const { return refreshLed_; }

 private:
  SendTimerActions a_;
  int refreshLed_ = 1;
};

}  // namespace pelorin
