/*
 * Ties the announcement road to the settings the dispatcher edits. Each call reads the options
 * fresh from AppSettings and turns stored combo numbers into item indices with comboIndex. It then
 * hands the play list, schedules and clock to the voice functions. MakePlayList fills play_ and
 * switches the speak timer on. Each speak tick that yields a player copy switches the timer off
 * and starts the player, whose end callback runs voice::PlayListEnded on play_.
 */
#include "station/announcements.h"

namespace pelorin {

Announcements::Announcements(const Clock& clock, const AppSettings& settings, TodaySchedules& schedules,
                             const sRozklad& rozklad, WindowThreadHandover& handover, Seams seams)
    : clock_(clock),
      settings_(settings),
      schedules_(schedules),
      rozklad_(rozklad),
      seams_(std::move(seams)),
      player_(seams_.playFile, handover, seams_.log, seams_.fault) {}

Announcements::~Announcements() { Stop(); }

void Announcements::MakePlayList() {
  voice::ScanOptions options;
  options.slowne = settings_.cbOdtwarzajSlowne;
  options.przed = settings_.cbOdtwarzajPrzed;
  // A stored lead outside 0..30 gives -1, for example 45 gives -1.
  options.lead = comboIndex(settings_.cCommingKurs, kMinuteItems);
  const voice::ScanResult result = voice::MakePlayList(play_, schedules_, clock_, options);
  if (result.full && seams_.log) {
    seams_.log("voice: the play list holds " + std::to_string(voice::PlayListMax) +
               " positions; runs due this minute beyond them are not announced");
  }
  if (result.switchTimerOn(play_) && seams_.switchSpeakTimer) seams_.switchSpeakTimer(true);
}

bool Announcements::Get_ONOFF() const { return insideWorkingHours(settings_, clock_.civilNow().hour); }

void Announcements::TimerSpeakTimer() {
  voice::ChimeOptions options;
  options.chime = settings_.cbOdtwarzajDzwiek;
  options.chimePath = settings_.lDzwiek;
  options.chimeVolumeItem = comboIndex(settings_.cbDzwiekVolume, kVolumeItems);
  options.volumeItem = comboIndex(settings_.cbVolume, kVolumeItems);
  std::optional<voice::PlayerCopy> copy = voice::TimerSpeakTick(play_, Get_ONOFF(), rozklad_, options);
  if (!copy) return;
  if (seams_.switchSpeakTimer) seams_.switchSpeakTimer(false);
  // Stop in the destructor ends the player before the members it captures through this go away.
  player_.Start(std::move(*copy), [this] { voice::PlayListEnded(play_); });
}

void Announcements::Stop() { player_.Stop(); }

}  // namespace pelorin
