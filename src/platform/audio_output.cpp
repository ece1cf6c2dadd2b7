#include "platform/audio_output.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <mpg123.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace pelorin::audio {

namespace {

std::atomic<std::uint32_t> gLevel{0xFFFFFFFFu};

// ---- SDL, once per process ----

std::once_flag gSdlOnce;
bool gSdlReady = false;
std::string gSdlError;
// Opening and closing devices is kept to one thread at a time; playing runs in parallel.
std::mutex gDeviceMutex;

// ALSA, under SDL, writes lines of its own to stderr whenever it cannot open an output ("cannot
// find card '0'" and eight more on a computer without a sound card), each time a device is
// opened; SDL then gives us the reason, which the caller says once. Those lines are left out:
// the library SDL uses (loaded with SDL or by SDL's start) gets a handler that drops them. The
// library stays loaded for the life of the process, so the handler outlives every device.
void quietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/, const char* /*fmt*/,
               ...) {}

void leaveOutAlsaLines() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (alsa == nullptr) return;  // SDL plays through something else
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  // POSIX guarantees a data pointer from dlsym converts to a function pointer.
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(quietAlsa);
}

bool sdlAudioReady(std::string& error) {
  std::call_once(gSdlOnce, [] {
    // SDL's audio brings up its event subsystem, which would otherwise take over SIGINT and
    // SIGTERM (turning them into quit events nobody reads): the program must still end on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    gSdlReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!gSdlReady) gSdlError = SDL_GetError();
    leaveOutAlsaLines();
  });
  if (!gSdlReady) error = gSdlError;
  return gSdlReady;
}

// ---- sources ----

class MemorySource final : public PcmSource {
 public:
  MemorySource(std::vector<std::int16_t> samples, int rate, int channels)
      : samples_(std::move(samples)), rate_(rate), channels_(channels) {}
  int sampleRate() const override { return rate_; }
  int channels() const override { return channels_; }
  std::size_t read(std::span<std::int16_t> out) override {
    std::size_t n = std::min(out.size(), samples_.size() - pos_);
    n -= n % static_cast<std::size_t>(channels_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
    pos_ += n;
    return n;
  }

 private:
  std::vector<std::int16_t> samples_;
  std::size_t pos_ = 0;
  int rate_;
  int channels_;
};

struct Mpg123Deleter {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};
using Mpg123Ptr = std::unique_ptr<mpg123_handle, Mpg123Deleter>;

class Mp3Source final : public PcmSource {
 public:
  Mp3Source(Mpg123Ptr handle, int rate, int channels)
      : h_(std::move(handle)), rate_(rate), channels_(channels) {}
  int sampleRate() const override { return rate_; }
  int channels() const override { return channels_; }
  std::size_t read(std::span<std::int16_t> out) override {
    const std::size_t frame = static_cast<std::size_t>(channels_);
    std::size_t filled = 0;
    while (!ended_ && out.size() - filled >= frame) {
      const std::size_t want = (out.size() - filled) / frame * frame * sizeof(std::int16_t);
      std::size_t got = 0;
      const int rc = mpg123_read(h_.get(), reinterpret_cast<unsigned char*>(out.data() + filled), want, &got);
      filled += got / sizeof(std::int16_t);
      if (rc == MPG123_NEW_FORMAT) {
        // A stream that changes its format half-way is cut there rather than played wrongly.
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(h_.get(), &rate, &channels, &encoding) != MPG123_OK || rate != rate_ ||
            channels != channels_) {
          ended_ = true;
        }
      } else if (rc != MPG123_OK) {
        ended_ = true;  // the end, or data that no longer decodes: play what came before
      } else if (got == 0) {
        ended_ = true;
      }
    }
    return filled - filled % frame;
  }

 private:
  Mpg123Ptr h_;
  int rate_;
  int channels_;
  bool ended_ = false;
};

std::once_flag gMpg123Once;

std::unique_ptr<PcmSource> openMp3(const std::filesystem::path& file, std::string& error) {
  std::call_once(gMpg123Once, [] { mpg123_init(); });
  int err = MPG123_OK;
  Mpg123Ptr h(mpg123_new(nullptr, &err));
  if (!h) {
    error = "mpg123: " + std::string(mpg123_plain_strerror(err));
    return nullptr;
  }
  mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Always 16-bit samples, at the file's own rate and channels.
  mpg123_format_none(h.get());
  const long* rates = nullptr;
  std::size_t count = 0;
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i) {
    mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  if (mpg123_open(h.get(), file.c_str()) != MPG123_OK) {
    error = "mpg123: " + std::string(mpg123_strerror(h.get()));
    return nullptr;
  }
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(h.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
      (channels != 1 && channels != 2)) {
    error = "mpg123: nie jest to plik MP3";
    return nullptr;
  }
  return std::make_unique<Mp3Source>(std::move(h), static_cast<int>(rate), channels);
}

struct SdlFree {
  void operator()(Uint8* p) const { SDL_FreeWAV(p); }
};

std::unique_ptr<PcmSource> openWav(const std::filesystem::path& file, std::string& error) {
  SDL_AudioSpec format{};
  Uint8* raw = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV(file.c_str(), &format, &raw, &length) == nullptr) {
    error = std::string("SDL: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<Uint8, SdlFree> data(raw);
  // A head claiming a rate of a few hertz is damaged: nothing would be queued ahead of such a
  // sound, and a device opened at that rate takes minutes per buffer, so playing it never ends.
  if (format.freq < 1000) {
    error = "SDL: nieprawidłowa częstotliwość próbkowania " + std::to_string(format.freq) + " Hz";
    return nullptr;
  }
  const int channels = format.channels >= 2 ? 2 : 1;
  SDL_AudioCVT cvt{};
  if (SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_S16SYS,
                        static_cast<Uint8>(channels), format.freq) < 0) {
    error = std::string("SDL: ") + SDL_GetError();
    return nullptr;
  }
  std::vector<Uint8> buffer(static_cast<std::size_t>(length) *
                            static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
  std::memcpy(buffer.data(), data.get(), length);
  cvt.buf = buffer.data();
  cvt.len = static_cast<int>(length);
  if (cvt.needed != 0 && SDL_ConvertAudio(&cvt) < 0) {
    error = std::string("SDL: ") + SDL_GetError();
    return nullptr;
  }
  const std::size_t bytes = cvt.needed != 0 ? static_cast<std::size_t>(cvt.len_cvt) : length;
  std::vector<std::int16_t> samples(bytes / sizeof(std::int16_t));
  std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(std::int16_t));
  if (samples.empty()) {
    error = "SDL: plik WAV bez próbek";
    return nullptr;
  }
  return std::make_unique<MemorySource>(std::move(samples), format.freq, channels);
}

// ---- playing ----

struct Device {
  SDL_AudioDeviceID id = 0;
  ~Device() {
    if (id != 0) {
      std::lock_guard lock(gDeviceMutex);
      SDL_CloseAudioDevice(id);
    }
  }
};

// Mono or stereo frames to stereo at the current level.
void toStereo(std::span<const std::int16_t> in, int channels, std::vector<std::int16_t>& out) {
  const std::uint32_t level = gLevel.load(std::memory_order_relaxed);
  const std::int32_t left = static_cast<std::int32_t>(level & 0xFFFFu);
  const std::int32_t right = static_cast<std::int32_t>(level >> 16);
  auto scale = [](std::int16_t s, std::int32_t l) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>(s) * l / 65535);
  };
  out.clear();
  if (channels == 1) {
    for (std::int16_t s : in) {
      out.push_back(scale(s, left));
      out.push_back(scale(s, right));
    }
  } else {
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
      out.push_back(scale(in[i], left));
      out.push_back(scale(in[i + 1], right));
    }
  }
}

}  // namespace

void setOutputLevel(std::uint16_t left, std::uint16_t right) {
  gLevel.store(static_cast<std::uint32_t>(left) | (static_cast<std::uint32_t>(right) << 16));
}

std::uint32_t outputLevel() { return gLevel.load(); }

bool outputAvailable(std::string& why) { return sdlAudioReady(why); }

std::unique_ptr<PcmSource> memorySource(std::vector<std::int16_t> mono, int sampleRate) {
  return std::make_unique<MemorySource>(std::move(mono), sampleRate, 1);
}

std::unique_ptr<PcmSource> openSoundFile(const std::filesystem::path& file, std::string& error) {
  std::array<char, 12> head{};
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    const std::size_t n = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    if (n == 0) {
      error = "pusty plik";
      return nullptr;
    }
  } else {
    error = std::string("nie można otworzyć pliku: ") + std::strerror(errno);
    return nullptr;
  }
  if (std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0) {
    return openWav(file, error);
  }
  return openMp3(file, error);
}

PlayResult play(PcmSource& source, std::stop_token stop) {
  PlayResult result;
  if (!sdlAudioReady(result.detail)) {
    result.outcome = PlayOutcome::NoOutput;
    return result;
  }
  SDL_AudioSpec want{};
  want.freq = source.sampleRate();
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // A short device buffer: the end of a sound is heard and the device closed soon after.
  want.samples = 512;
  SDL_AudioSpec have{};
  Device device;
  {
    std::lock_guard lock(gDeviceMutex);
    // No changes allowed: SDL converts our format to the device's.
    device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device.id == 0) result.detail = SDL_GetError();
  }
  if (device.id == 0) {
    result.outcome = PlayOutcome::NoOutput;
    return result;
  }
  SDL_PauseAudioDevice(device.id, 0);

  // Keep about 150 ms queued ahead: enough against a late wake-up, short enough that a stop or a
  // new output level is heard promptly.
  const std::size_t rate = static_cast<std::size_t>(source.sampleRate());
  const std::size_t aheadBytes = rate * 2 * sizeof(std::int16_t) * 150 / 1000;
  std::vector<std::int16_t> block(std::max<std::size_t>(rate / 25, 64) *
                                  static_cast<std::size_t>(source.channels()));  // 40 ms
  std::vector<std::int16_t> stereo;
  bool ended = false;
  // An output that stops taking sound (a hung sound server) must not hold the caller for ever.
  constexpr auto kStall = std::chrono::seconds(3);
  Uint32 lastQueued = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (true) {
    if (stop.stop_requested()) {
      SDL_ClearQueuedAudio(device.id);
      result.outcome = PlayOutcome::Stopped;
      return result;
    }
    const Uint32 queued = SDL_GetQueuedAudioSize(device.id);
    const auto now = std::chrono::steady_clock::now();
    if (queued == 0 || queued < lastQueued) {
      lastProgress = now;
    } else if (now - lastProgress > kStall) {
      SDL_ClearQueuedAudio(device.id);
      result.outcome = PlayOutcome::NoOutput;
      result.detail = "the sound output stopped taking sound";
      return result;
    }
    while (!ended && SDL_GetQueuedAudioSize(device.id) < aheadBytes) {
      const std::size_t n = source.read(block);
      if (n == 0) {
        ended = true;
        break;
      }
      toStereo(std::span<const std::int16_t>(block.data(), n), source.channels(), stereo);
      SDL_QueueAudio(device.id, stereo.data(), static_cast<Uint32>(stereo.size() * sizeof(std::int16_t)));
    }
    lastQueued = SDL_GetQueuedAudioSize(device.id);
    if (ended && lastQueued == 0) break;
    SDL_Delay(5);
  }
  // The device still holds its last buffer: let it be heard before closing.
  const Uint32 tailMs =
      have.freq > 0 ? static_cast<Uint32>(1000u * have.samples / static_cast<Uint32>(have.freq)) + 5 : 50;
  SDL_Delay(std::min<Uint32>(tailMs, 100));
  return result;
}

void releaseThread() { SDL_TLSCleanup(); }

}  // namespace pelorin::audio
