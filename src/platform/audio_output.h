#pragma once
// Our sound output: a process-wide output level applied to all our playback, and playing 16-bit
// PCM through SDL2 audio on SDL's default output (SDL's usual environment, e.g.
// SDL_AUDIODRIVER, chooses it). SDL audio is initialised once per process. Playing blocks the
// calling thread until the sound has been heard to its end or a stop is requested; several
// threads may play at once, each on a device of its own. Where no output opens, the result says
// why and ALSA's own lines on stderr are left out. Qt-free.
//
// Sound files: MP3 decoded by libmpg123, WAV read by SDL; both come out as 16-bit PCM.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace pelorin::audio {

// Per-channel level 0..65,535 (65,535 full, 0 silent); the last caller wins, and a sound that is
// playing takes the new level within a fraction of a second.
void setOutputLevel(std::uint16_t left, std::uint16_t right);
// Left level in the low, right in the high 16 bits. Full on both channels until first set.
[[nodiscard]] std::uint32_t outputLevel();

// 16-bit PCM pulled in blocks: interleaved frames of `channels()` samples.
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  [[nodiscard]] virtual int sampleRate() const = 0;
  [[nodiscard]] virtual int channels() const = 0;  // 1 or 2
  // Fills the front of `out` with whole frames and returns the number of samples written; 0 at
  // the end (or when the rest of the data cannot be decoded).
  virtual std::size_t read(std::span<std::int16_t> out) = 0;
};

// Mono samples held in memory.
[[nodiscard]] std::unique_ptr<PcmSource> memorySource(std::vector<std::int16_t> mono, int sampleRate);

// Opens a sound file, recognised by its content: a RIFF/WAVE file through SDL, anything else as
// MP3 through libmpg123. Nothing, with `error` set, when the file cannot be read or holds no
// audio that decodes.
[[nodiscard]] std::unique_ptr<PcmSource> openSoundFile(const std::filesystem::path& file, std::string& error);

enum class PlayOutcome {
  Played,    // to its end
  Stopped,   // the stop was requested
  NoOutput,  // no sound output could be opened on this computer (nothing was played), or the
             // output stopped taking sound for seconds (the rest was dropped)
};

struct PlayResult {
  PlayOutcome outcome = PlayOutcome::Played;
  std::string detail;  // SDL's reason for NoOutput
};

// False when SDL's audio could not start in this process (no sound output at all): callers skip
// work whose only use is to be heard.
[[nodiscard]] bool outputAvailable(std::string& why);

// Plays the source at the current output level and returns when it has been heard to its end.
PlayResult play(PcmSource& source, std::stop_token stop = {});

// Frees what SDL keeps for the calling thread (its error text). SDL frees it only for threads it
// made itself: a thread of ours that played calls this before it ends, or each such thread would
// leave a little memory behind for the life of the process.
void releaseThread();

}  // namespace pelorin::audio
