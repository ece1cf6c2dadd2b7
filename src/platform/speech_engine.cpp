/*
 * Turns UTF-8 text into 16-bit samples with espeak-ng, under one process-wide mutex. The first
 * call initialises the engine in synchronous mode with the "pl" voice and caches the outcome, so a
 * failed start is never retried and every later call gets the same error. Each synthesis passes
 * its own sample vector as user data, and the callback appends samples to it.
 */
#include "platform/speech_engine.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace pelorin::speech {

namespace {

std::mutex gEngine;  // espeak-ng keeps global state: one caller at a time
// This is set before the attempt, so a failure is cached and not retried.
bool gTried = false;
int gRate = 0;
std::string gInitError;

int collect(short* wav, int count, espeak_EVENT* events) {
  // A call without samples or without a target vector adds nothing. Returning 0 lets synthesis go
  // on.
  if (wav == nullptr || count <= 0 || events == nullptr || events->user_data == nullptr) return 0;
  auto* out = static_cast<std::vector<std::int16_t>*>(events->user_data);
  out->insert(out->end(), wav, wav + count);
  return 0;
}

bool initialiseLocked() {
  if (gTried) return gRate > 0;
  gTried = true;
  gRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (gRate <= 0) {
    gInitError = "espeak-ng: brak danych syntezatora mowy";
    // gRate is reset to 0 because later calls judge success by gRate > 0.
    gRate = 0;
    return false;
  }
  espeak_SetSynthCallback(collect);
  if (espeak_SetVoiceByName("pl") != EE_OK) {
    gInitError = "espeak-ng: brak głosu polskiego (pl)";
    gRate = 0;
    return false;
  }
  return true;
}

}  // namespace

std::optional<Speech> synthesizePolish(std::string_view text, std::string& error) {
  std::lock_guard lock(gEngine);
  if (!initialiseLocked()) {
    error = gInitError;
    return std::nullopt;
  }
  Speech speech;
  speech.sampleRate = gRate;
  const std::string z(text);  // espeak reads a terminated string
  // The size counts the terminator. &speech.samples becomes the user_data that collect() appends
  // to.
  const espeak_ERROR rc =
      espeak_Synth(z.c_str(), z.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &speech.samples);
  if (rc != EE_OK) {
    error = "espeak-ng: synteza mowy nie powiodła się";
    return std::nullopt;
  }
  espeak_Synchronize();
  return speech;
}

}  // namespace pelorin::speech
