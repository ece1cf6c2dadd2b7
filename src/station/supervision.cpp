/*
 * Runs the supervision loop's two ticks over actions the station supplies. Each action goes
 * through runGuarded, so a throw reaches onError and the rest of the tick still runs. The main
 * tick compares local time with the previous tick's to fire minute, hour and day actions. The send
 * tick redraws one bay per call, cycling 1..9, and after bay 1 builds, darkens when outside
 * working hours, and sends the hall images.
 */
#include "station/supervision.h"

#include <exception>

namespace pelorin {

void runGuarded(std::string_view step, const std::function<void()>& action, const ErrorSink& onError) {
  // An unset action is skipped silently; onError hears nothing.
  if (!action) return;
  try {
    action();
  } catch (const std::exception& e) {
    if (onError) onError(step, e.what());
  } catch (...) {
    if (onError) onError(step, "unknown error");
  }
}

void MainTimerLogic::tick(const CivilTime& now) {
  const bool minuteChanged = now.minute != prevMinute_;
  // The end of summer time repeats an hour: the clock display must still be set anew then.
  const bool hourChanged = now.hour != prevHour_ || (prevUtcOffset_ && *prevUtcOffset_ != now.utcOffset);
  const bool dayChanged = now.day != prevDay_;
  prevUtcOffset_ = now.utcOffset;
  prevMinute_ = now.minute;
  prevHour_ = now.hour;
  prevDay_ = now.day;

  // Every fifth tick; at one tick a second that is once in five seconds.
  if (++tickCounter_ == 5) {
    tickCounter_ = 0;
    runGuarded("send timer", a_.switchSendTimerOn, a_.onError);
  }
  if (minuteChanged) {
    runGuarded("previews", a_.recoveryBigImages, a_.onError);
    runGuarded("play list", a_.makePlayList, a_.onError);
    runGuarded("internet test", a_.testInternetConnection, a_.onError);
  }
  if (hourChanged) {
    runGuarded("clock display", a_.sendClockToClockDisplay, a_.onError);
    runGuarded("configuration push", a_.sendConfigsToLED, a_.onError);
  }
  if (dayChanged) {
    runGuarded("schedules", a_.rebuildSchedules, a_.onError);
  }
  runGuarded("presence", a_.broadcastPresence, a_.onError);
  runGuarded("status lines", a_.rebuildStatusLines, a_.onError);
}

void SendTimerLogic::tick() {
  bool paused = false;
  // If displaysPaused throws, paused stays false and drawing goes on.
  runGuarded(
      "pause", [&] { paused = a_.displaysPaused && a_.displaysPaused(); }, a_.onError);
  if (paused) return;

  const int bay = refreshLed_;
  runGuarded(
      "board",
      [&] {
        if (a_.refreshBoard) a_.refreshBoard(bay);
      },
      a_.onError);
  if (bay == 1) {
    runGuarded("hall stack", a_.createBigLeds, a_.onError);
    runGuarded("hall clock line", a_.drawClockLine, a_.onError);
    runGuarded("hall scroll", a_.animateHalls, a_.onError);
    bool inside = true;
    // A throw here leaves inside true, so the halls are not cleared.
    runGuarded(
        "working hours", [&] { inside = !a_.insideWorkingHours || a_.insideWorkingHours(); }, a_.onError);
    if (!inside) runGuarded("hall darkening", a_.clearHalls, a_.onError);
    runGuarded("hall images", a_.sendHallImages, a_.onError);
  }
  // After bay 9 the cycle wraps to 1, so the halls are sent once every nine ticks.
  refreshLed_ = bay >= 9 ? 1 : bay + 1;
}

}  // namespace pelorin
