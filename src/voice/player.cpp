#include "voice/player.h"

#include "platform/audio_output.h"
#include "platform/thread_priority.h"

namespace pelorin::voice {
namespace {

// Plays one file; a file the service could not play, or an exception from it, is a fault.
bool playOne(const PlayFile& play, const std::filesystem::path& file, int volume, std::stop_token stop,
             const LogLine& fault) {
  std::string why;
  try {
    const SoundResult r = play(file, volume, stop);
    if (r.done()) return true;
    why = r.message.empty() ? file.string() + ": nie odtworzono" : r.message;
  } catch (const std::exception& e) {
    why = file.string() + ": " + e.what();
  } catch (...) {
    why = file.string() + ": nie odtworzono";
  }
  if (fault) fault("Zapowiedź: " + why + "; plik pominięty");
  return false;
}

}  // namespace

int PlayCopy(const PlayerCopy& copy, const PlayFile& play, std::stop_token stop, const LogLine& log,
             const LogLine& fault) {
  int played = 0;
  if (copy.badPositions > 0 && log)
    log("voice: " + std::to_string(copy.badPositions) + " queued position(s) outside the timetable skipped");
  for (const PlayItem& item : copy.items) {
    if (stop.stop_requested()) break;
    if (!item.playsound) continue;
    if (copy.chime && playOne(play, copy.chimeFile, copy.chimeVolume, stop, fault)) ++played;
    if (stop.stop_requested()) break;
    if (playOne(play, item.file, copy.volume, stop, fault)) {
      ++played;
      if (log) log("voice: announced " + item.file.string());
    }
  }
  return played;
}

TPlayDzwieki::TPlayDzwieki(PlayFile play, WindowThreadHandover& handover, LogLine log, LogLine fault)
    : play_(std::move(play)), handover_(handover), log_(std::move(log)), fault_(std::move(fault)) {}

TPlayDzwieki::~TPlayDzwieki() { Stop(); }

void TPlayDzwieki::Start(PlayerCopy copy, std::function<void()> ended) {
  if (thread_.joinable()) thread_.join();
  thread_ = std::jthread([this, copy = std::move(copy), ended = std::move(ended)](std::stop_token stop) {
    // Decoding and the sound device must never take time from the window thread's display cycle.
    lowerCurrentThreadPriority();
    PlayCopy(copy, play_, stop, log_, [this](const std::string& line) {
      if (fault_ && faultsSaid_.insert(line).second) fault_(line);
    });
    audio::releaseThread();
    // The emptying of the list belongs to the window thread; a stop (the program ending) or a
    // window thread that no longer takes work withdraws it instead of waiting.
    if (ended) (void)handover_.runAndWait(ended, stop);
  });
}

void TPlayDzwieki::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

}  // namespace pelorin::voice
