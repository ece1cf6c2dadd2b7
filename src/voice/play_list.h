#pragma once
// The announcement play list: the minute scan that queues the runs whose announcement is due,
// the start rule of the 100 ms speak timer, and the copy the player thread works on. Qt-free;
// the station calls these on the window thread and supplies the clock and the options.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "core/schedules.h"
#include "platform/clock.h"

namespace pelorin::voice {

inline constexpr int PlayListMax = 100;   // positions the list holds
inline constexpr int PlayListReset = 30;  // a waiting list longer than this is dropped at a scan

// The play list; one program-wide instance, all zero at start.
struct tPlay {
  bool playing = false;                              // a player thread owns the list
  int count = 0;                                     // queued positions, 0..PlayListMax
  std::array<std::int32_t, PlayListMax> playlist{};  // position k (1-based) is playlist[k - 1]

  friend bool operator==(const tPlay&, const tPlay&) = default;
};

// The options the minute scan reads, taken afresh by the caller for every scan.
struct ScanOptions {
  bool slowne = true;  // spoken announcements on
  bool przed = true;   // also announce the lead time before departure
  int lead = 10;       // lead time in minutes: the combo's item index (-1: no item)
};

struct ScanResult {
  int queued = 0;        // positions queued by this scan
  bool dropped = false;  // the waiting list was longer than PlayListReset and was dropped
  bool full = false;     // the list reached PlayListMax and the scan stopped queuing there
  [[nodiscard]] bool switchTimerOn(const tPlay& play) const { return play.count >= 1; }
};

// The minute scan at the clock's current minute. Returns at once while a playback runs. Queues
// first the entries departing in one minute, then (with `przed`) those departing in the lead
// time, bays 1..9 in list order, and clears the flag of each entry it queues. At PlayListMax it
// stops: the entries it did not reach keep their flags.
ScanResult MakePlayList(tPlay& play, TodaySchedules& schedules, const Clock& clock,
                        const ScanOptions& options);

// The chime and volume options the player thread gets a copy of.
struct ChimeOptions {
  bool chime = true;         // chime before each announcement
  std::string chimePath;     // UTF-8, as the chime label shows it
  int chimeVolumeItem = 10;  // combo item index; -1 no item
  int volumeItem = 10;
};

// A combo's volume item as the percentage handed to the sound service: index x 10, kept within
// 0..100 whatever the stored index (no item gives 0, not a wrapped level).
[[nodiscard]] int volumePercent(int item);

// A stored sound path as a file-system path: Windows-1250 bytes to UTF-8, "\" (older timetables)
// read as "/". A relative path stays relative and so resolves against the working folder.
[[nodiscard]] std::filesystem::path soundFilePath(std::string_view cp1250bytes);
// The same for a UTF-8 text (the chime label).
[[nodiscard]] std::filesystem::path soundFilePathUtf8(std::string_view utf8);

// One queued run as the player thread sees it.
struct PlayItem {
  int pos = 0;  // timetable position 1..relacjacount
  bool playsound = false;
  std::filesystem::path file;
};

// Everything the player thread reads, copied on the window thread when it starts.
struct PlayerCopy {
  std::vector<PlayItem> items;
  bool chime = false;
  std::filesystem::path chimeFile;
  int chimeVolume = 0;   // percent
  int volume = 0;        // percent
  int badPositions = 0;  // queued positions outside 1..relacjacount, left out of `items`
};

// The copy of the queued positions with each run's switch and file as the timetable holds them
// now. A position outside 1..relacjacount (stale after an edit, or from the remote console) is
// left out.
[[nodiscard]] PlayerCopy TakePlayerCopy(const tPlay& play, const sRozklad& rozklad,
                                        const ChimeOptions& options);

// The state of the speak timer and its tick: within working hours it marks the list as playing
// and hands back the copy to play; the caller then switches the timer off and starts the thread.
// Outside working hours nothing changes and the timer stays on.
[[nodiscard]] std::optional<PlayerCopy> TimerSpeakTick(tPlay& play, bool insideWorkingHours,
                                                       const sRozklad& rozklad, const ChimeOptions& options);

// The end of a playback, on the window thread: every field of the list back to zero.
void PlayListEnded(tPlay& play);

}  // namespace pelorin::voice
