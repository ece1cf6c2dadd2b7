/*
 * Keeps the voice play list. MakePlayList queues the schedule positions whose departure is due
 * this minute. TimerSpeakTick marks the list as playing and hands the player a copy with resolved
 * file paths and volumes, and PlayListEnded clears the list. While playing is set, MakePlayList
 * returns at once and leaves the list as it is.
 */
#include "voice/play_list.h"

#include <algorithm>

#include "core/cp1250.h"

namespace pelorin::voice {
namespace {

// One pass over bays 1..9: queues the entries whose `due` flag is set and whose departure minus
// `ahead` is `now`. Returns false once the list is full.
template <typename DueFlag>
bool scanPass(tPlay& play, TodaySchedules& schedules, int now, int ahead, DueFlag due, ScanResult& result) {
  for (int bay = 1; bay <= PeronCount; ++bay) {
    sHarmonogram* h = schedules.slot(bay);
    if (h == nullptr) continue;
    for (int k = 1; k <= h->count(); ++k) {
      sRelacjaHarmonogram& e = h->entry(k);
      // Signed: an entry at 00:00 gives -1 and never matches the one-minute pass.
      if (!e.used || static_cast<int>(e.time) - ahead != now || !due(e)) continue;
      // A full list stops the whole scan, and the entries not reached keep their flags.
      if (play.count >= PlayListMax) {
        result.full = true;
        return false;
      }
      play.playlist[static_cast<std::size_t>(play.count)] = e.RozkladPos;
      ++play.count;
      // due returns a reference, so the same accessor tests and clears the flag; while the flag
      // stays cleared, a later scan in the same minute skips the entry.
      due(e) = false;
      ++result.queued;
    }
  }
  return true;
}

std::string slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

ScanResult MakePlayList(tPlay& play, TodaySchedules& schedules, const Clock& clock,
                        const ScanOptions& options) {
  ScanResult result;
  if (play.playing) return result;
  const int now = clock.civilNow().minuteOfDay();
  // A count above PlayListReset is dropped before any scanning, even when spoken announcements are
  // off.
  if (play.count > PlayListReset) {
    play.count = 0;
    result.dropped = true;
  }
  if (!options.slowne) return result;
  const bool room = scanPass(
      play, schedules, now, 1, [](sRelacjaHarmonogram& e) -> Bool8& { return e.playsound; }, result);
  // The early pass runs only if the one-minute pass left room.
  if (room && options.przed) {
    scanPass(
        play, schedules, now, options.lead,
        [](sRelacjaHarmonogram& e) -> Bool8& { return e.playsoundbefore; }, result);
  }
  return result;
}

// Setting item 7 gives 70; items outside 0..10 are clamped first, so 12 gives 100.
int volumePercent(int item) { return std::clamp(item, 0, 10) * 10; }

std::filesystem::path soundFilePath(std::string_view cp1250bytes) {
  return soundFilePathUtf8(cp1250::toUtf8(cp1250bytes));
}

std::filesystem::path soundFilePathUtf8(std::string_view utf8) {
  return std::filesystem::path(slashes(std::string(utf8)));
}

PlayerCopy TakePlayerCopy(const tPlay& play, const sRozklad& rozklad, const ChimeOptions& options) {
  PlayerCopy copy;
  const int count = std::clamp(play.count, 0, PlayListMax);
  for (int k = 0; k < count; ++k) {
    const int pos = play.playlist[static_cast<std::size_t>(k)];
    // Positions outside the schedule are counted and skipped instead of being read.
    if (pos < 1 || pos > rozklad.count()) {
      ++copy.badPositions;
      continue;
    }
    const srelacja& run = rozklad.slot(pos);
    copy.items.push_back({pos, static_cast<bool>(run.playsound), soundFilePath(run.pathsound.bytes())});
  }
  copy.chime = options.chime;
  copy.chimeFile = soundFilePathUtf8(options.chimePath);
  copy.chimeVolume = volumePercent(options.chimeVolumeItem);
  copy.volume = volumePercent(options.volumeItem);
  return copy;
}

std::optional<PlayerCopy> TimerSpeakTick(tPlay& play, bool insideWorkingHours, const sRozklad& rozklad,
                                         const ChimeOptions& options) {
  if (!insideWorkingHours || play.playing) return std::nullopt;
  // Set before the copy is taken, so MakePlayList leaves the list alone until PlayListEnded.
  play.playing = true;
  return TakePlayerCopy(play, rozklad, options);
}

void PlayListEnded(tPlay& play) { play = tPlay{}; }

}  // namespace pelorin::voice
