#pragma once
// Speech synthesis with espeak-ng's Polish voice ("pl") at its default rate and pitch: 16-bit
// mono PCM at the engine's native 22,050 Hz. The engine is initialised once per process, on first
// use, and serves one caller at a time (others wait). Qt-free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::speech {

struct Speech {
  std::vector<std::int16_t> samples;  // mono
  int sampleRate = 0;
};

// Synthesises UTF-8 `text`. Nothing, with `error` set, when the engine or its Polish voice is not
// available.
[[nodiscard]] std::optional<Speech> synthesizePolish(std::string_view text, std::string& error);

}  // namespace pelorin::speech
