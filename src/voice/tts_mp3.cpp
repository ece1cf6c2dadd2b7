#include "voice/tts_mp3.h"

#include <algorithm>

namespace pelorin::voice {

tTTS2MP3::tTTS2MP3() = default;
tTTS2MP3::tTTS2MP3(std::filesystem::path libraryFolder) : libraryFolder_(std::move(libraryFolder)) {}

void tTTS2MP3::SetVolume(std::uint16_t, std::uint16_t) {}
std::uint32_t tTTS2MP3::Volume() { return 0; }
std::uint16_t tTTS2MP3::LevelOfPercent(int volume) {
  return static_cast<std::uint16_t>(std::clamp(volume, 0, 100) * 650);
}
SoundResult tTTS2MP3::GoSpeak(std::string_view, int, std::stop_token) { return SoundResult::skipped(); }
SoundResult tTTS2MP3::GoPlay(const std::filesystem::path&, int, std::stop_token) { return SoundResult::skipped(); }
SoundResult tTTS2MP3::EncodeTTS(std::string_view, const std::filesystem::path&) { return SoundResult::skipped(); }
SoundResult tTTS2MP3::EncodeMP3(const std::filesystem::path&, const std::filesystem::path&) {
  return SoundResult::skipped();
}

tTTS2MP3& TTS2MP3() {
  static tTTS2MP3 service;
  return service;
}

}  // namespace pelorin::voice
