#pragma once
// The station's announcement road, Qt-free: the play list `Play`, the minute scan
// (MakePlayList), the 100 ms speak timer's tick (TimerSpeakTimer) with the working-hours test of
// the send timer, and the player thread. The options are read from the settings each time they
// are used, so the dispatcher's changes count at once. Window thread only, but for the player
// thread it owns.

#include <functional>
#include <memory>

#include "core/records.h"
#include "core/schedules.h"
#include "platform/clock.h"
#include "platform/handover.h"
#include "settings/settings.h"
#include "voice/play_list.h"
#include "voice/player.h"

namespace pelorin {

class Announcements {
 public:
  struct Seams {
    std::function<void(bool on)> switchSpeakTimer;  // TimerSpeak on or off
    voice::PlayFile playFile;                       // GoPlay of the sound service
    voice::LogLine log;
    // A file the player skipped, with why: once per line, on the player thread.
    voice::LogLine fault;
  };

  Announcements(const Clock& clock, const AppSettings& settings, TodaySchedules& schedules,
                const sRozklad& rozklad, WindowThreadHandover& handover, Seams seams);
  ~Announcements();  // stops a playback under way and joins the player thread

  // The minute scan of the main timer; switches the speak timer on when the list holds anything.
  void MakePlayList();
  // The speak timer's tick: within working hours it switches itself off and starts the player.
  void TimerSpeakTimer();
  // Within working hours at the clock's current hour.
  [[nodiscard]] bool Get_ONOFF() const;
  // The program ends: playback stops, the thread is joined.
  void Stop();

  [[nodiscard]] const voice::tPlay& Play() const { return play_; }
  [[nodiscard]] voice::tPlay& Play() { return play_; }

 private:
  const Clock& clock_;
  const AppSettings& settings_;
  TodaySchedules& schedules_;
  const sRozklad& rozklad_;
  Seams seams_;
  voice::tPlay play_;
  voice::TPlayDzwieki player_;
};

}  // namespace pelorin
