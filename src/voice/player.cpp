#include "voice/player.h"

#include "platform/audio_output.h"
#include "platform/thread_priority.h"

namespace pelorin::voice {
namespace {

// Plays one file; an exception from the service counts as a file that could not be played.
bool playOne(const PlayFile& play, const std::filesystem::path& file, int volume, std::stop_token stop,
             const LogLine& log) {
  try {
    return play(file, volume, stop).done();
  } catch (const std::exception& e) {
    if (log) log("voice: " + file.string() + ": " + e.what() + ", skipped");
  } catch (...) {
    if (log) log("voice: " + file.string() + ": unplayable, skipped");
  }
  return false;
}

}  // namespace

int PlayCopy(const PlayerCopy& copy, const PlayFile& play, std::stop_token stop, const LogLine& log) {
  int played = 0;
  if (copy.badPositions > 0 && log)
    log("voice: " + std::to_string(copy.badPositions) + " queued position(s) outside the timetable skipped");
  for (const PlayItem& item : copy.items) {
    if (stop.stop_requested()) break;
    if (!item.playsound) continue;
    if (copy.chime && playOne(play, copy.chimeFile, copy.chimeVolume, stop, log)) ++played;
    if (stop.stop_requested()) break;
    if (playOne(play, item.file, copy.volume, stop, log)) {
      ++played;
      if (log) log("voice: announced " + item.file.string());
    }
  }
  return played;
}

TPlayDzwieki::TPlayDzwieki(PlayFile play, WindowThreadHandover& handover, LogLine log)
    : play_(std::move(play)), handover_(handover), log_(std::move(log)) {}

TPlayDzwieki::~TPlayDzwieki() { Stop(); }

void TPlayDzwieki::Start(PlayerCopy copy, std::function<void()> ended) {
  if (thread_.joinable()) thread_.join();
  thread_ = std::jthread([this, copy = std::move(copy), ended = std::move(ended)](std::stop_token stop) {
    // Decoding and the sound device must never take time from the window thread's display cycle.
    lowerCurrentThreadPriority();
    PlayCopy(copy, play_, stop, log_);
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
