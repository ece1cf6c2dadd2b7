#pragma once
// The sound service: output volume, speaking a text aloud, playing a sound file to its end,
// rendering a text to a WAV file by speech synthesis and converting such a WAV file to MP3 with
// our encoder library (loaded by name from the program's folder for each conversion).
//
// The service holds no state of its own beyond the process-wide output level; the program reaches
// it through TTS2MP3(). Every call is synchronous: it returns when its work is done, so callers
// that must not block the displays (the dispatcher's actions, the player thread) call it from a
// worker thread. Playback runs on the calling thread. Speech synthesis and MP3 encoding run on a
// helper thread of lower scheduling priority (nice +10) while the caller waits, so even a busy
// make-all never competes with the window thread's 10 ms cycle. Speech (GoSpeak, EncodeTTS) takes
// one caller at a time; other calls wait for it.
//
// Nothing here shows a window or writes a line: a failure or a skip comes back as a SoundResult
// with the message the caller shows (Polish or English as the program has always shown it) or
// says in the error log.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace pelorin::voice {

struct [[nodiscard]] SoundResult {
  enum class Status {
    Done,     // the work was done
    Skipped,  // nothing to do: a missing input file, or no sound output on this computer
    Failed,   // `message` says why; an MP3 conversion has left any earlier output file unchanged
  };
  Status status = Status::Done;
  std::string message;  // UTF-8; empty when Done (and for a WAV file missing to EncodeMP3)
  std::string detail;   // the cause beneath `message` for the error log, when the system gives one

  [[nodiscard]] bool done() const { return status == Status::Done; }
  [[nodiscard]] bool failed() const { return status == Status::Failed; }
  static SoundResult ok() { return {}; }
  static SoundResult skipped(std::string why = {}) { return {Status::Skipped, std::move(why), {}}; }
  static SoundResult failure(std::string why) { return {Status::Failed, std::move(why), {}}; }
};

class tTTS2MP3 {
 public:
  static constexpr std::uint32_t WavHeadLength = 46;
  static constexpr int SampleRate = 22050;
  // Our encoder library, built next to the program (src/voice/lame_blade).
  static constexpr std::string_view EncoderLibraryName = "liblame_blade.so";

  // The encoder library is looked up in `libraryFolder`; by default the folder of the running
  // program binary.
  tTTS2MP3();
  explicit tTTS2MP3(std::filesystem::path libraryFolder);

  // The process-wide output level of all our playback, per channel 0..65,535 (0 silent).
  static void SetVolume(std::uint16_t volL, std::uint16_t volR);
  // The level last set, left channel in the low and right in the high 16 bits.
  [[nodiscard]] static std::uint32_t Volume();
  // The level of a percentage: clamped to 0..100, times 650 (100 % gives 65,000).
  [[nodiscard]] static std::uint16_t LevelOfPercent(int volume);

  // Speaks `txt` (UTF-8) with the Polish voice at `volume` percent; returns when it has been
  // spoken or `stop` was requested. No sound output: Skipped.
  SoundResult GoSpeak(std::string_view txt, int volume, std::stop_token stop = {});

  // Plays an MP3 or WAV file to its end (or until `stop`) at `volume` percent. A missing file is
  // Skipped without touching the volume; a file that does not decode is Failed; no sound output
  // on this computer: Skipped.
  SoundResult GoPlay(const std::filesystem::path& sfile, int volume, std::stop_token stop = {});

  // Writes `txt` spoken by the Polish voice as a WAV file `sfout` (46-byte head; 22,050 Hz,
  // 16-bit mono PCM). An existing file is replaced. Failed when the file cannot be written.
  SoundResult EncodeTTS(std::string_view txt, const std::filesystem::path& sfout);

  // Converts the WAV file `sfin` (46-byte head, 16-bit mono samples at 22,050 Hz) to `sfout`:
  // MPEG-2 Layer III, 128 kbit/s constant, mono. A missing `sfin` is Skipped. Failed carries the
  // message to show, e.g. "Błąd otwarcia biblkioteki DLL liblame_blade.so"; a failed conversion
  // never replaces or removes an existing `sfout`.
  SoundResult EncodeMP3(const std::filesystem::path& sfin, const std::filesystem::path& sfout);

  [[nodiscard]] const std::filesystem::path& libraryFolder() const { return libraryFolder_; }

 private:
  std::filesystem::path libraryFolder_;
};

// The program-wide service.
tTTS2MP3& TTS2MP3();

}  // namespace pelorin::voice
