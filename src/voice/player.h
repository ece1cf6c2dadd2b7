#pragma once
// The player thread: plays the copy of the play list it was started with (the chime, when on,
// then each run's file, each to its end) and hands the emptying of the list back to the window
// thread. One thread at a time, owned by TPlayDzwieki: destroying it (or Stop) ends a playback
// under way and joins the thread, and its hand-back never waits on a window thread that has
// stopped taking work.

#include <filesystem>
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/handover.h"
#include "voice/play_list.h"
#include "voice/tts_mp3.h"

namespace pelorin::voice {

// Plays one file to its end at `volume` percent, or until `stop` (GoPlay of the sound service).
using PlayFile =
    std::function<SoundResult(const std::filesystem::path& file, int volume, std::stop_token stop)>;
// One line of the program's log (stderr in the program).
using LogLine = std::function<void(const std::string& line)>;

// The playback of a copy, on the calling thread: for each run whose switch is on, the chime at
// the chime volume (when the chime is on) and then the run's file at the announcement volume. A
// missing, damaged or unplayable file is skipped and the rest of the list plays; a stop request
// ends the playback at once. Returns the number of files played to their end. Each file played
// is a line of `log`; each file skipped, with why, a line of `fault`.
int PlayCopy(const PlayerCopy& copy, const PlayFile& play, std::stop_token stop, const LogLine& log = {},
             const LogLine& fault = {});

class TPlayDzwieki {
 public:
  // `fault` hears each skipped file's line once for as long as the player lives (on the player
  // thread): a missing chime is said once, not before every announcement.
  TPlayDzwieki(PlayFile play, WindowThreadHandover& handover, LogLine log = {}, LogLine fault = {});
  ~TPlayDzwieki();
  TPlayDzwieki(const TPlayDzwieki&) = delete;
  TPlayDzwieki& operator=(const TPlayDzwieki&) = delete;

  // Starts the thread on `copy` (joining a previous one, which has ended by then: its list was
  // emptied before a new one could be queued). After the playback, however it ended, `ended`
  // runs on the window thread through the hand-over, unless Stop came first.
  void Start(PlayerCopy copy, std::function<void()> ended);

  // Ends a playback under way and joins the thread. Safe on the window thread.
  void Stop();

 private:
  PlayFile play_;
  WindowThreadHandover& handover_;
  LogLine log_;
  LogLine fault_;
  std::set<std::string, std::less<>> faultsSaid_;  // touched by the player thread only
  std::jthread thread_;
};

}  // namespace pelorin::voice
