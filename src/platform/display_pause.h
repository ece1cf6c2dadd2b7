#pragma once
// The pause of the displays' supervision, with one owner (the station) that hands out scoped
// tokens: while any token is held, the main, send and announcement timers stand still; when the
// last one goes they come back as they were. Pauses nest (the preferences window holds one, an
// upload started from it another). The exit takes the last pause of all: from then on releasing
// a token restarts nothing, and `ending()` tells the holders that the displays were switched to
// the clock, so that they send them nothing more (no configuration, no test picture).
//
// Window thread only. Tokens must not outlive their owner.

#include <utility>

namespace pelorin {

class DisplayPauses;

// One held pause. Move-only; released by release() or when it goes. An empty token (default
// made, or moved from) holds nothing.
class DisplayPause {
 public:
  DisplayPause() = default;
  ~DisplayPause() { release(); }
  DisplayPause(DisplayPause&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  DisplayPause& operator=(DisplayPause&& other) noexcept {
    if (this != &other) {
      release();
      owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
  }
  DisplayPause(const DisplayPause&) = delete;
  DisplayPause& operator=(const DisplayPause&) = delete;

  inline void release();
  [[nodiscard]] bool held() const { return owner_ != nullptr; }

 private:
  friend class DisplayPauses;
  explicit DisplayPause(DisplayPauses* owner) : owner_(owner) {}
  DisplayPauses* owner_ = nullptr;
};

class DisplayPauses {
 public:
  virtual ~DisplayPauses() = default;

  // One more pause, held until the token goes.
  [[nodiscard]] DisplayPause pause() {
    paused();
    return DisplayPause(this);
  }
  // Whether the program is ending: the exit's pause is taken and is never released.
  [[nodiscard]] virtual bool ending() const = 0;

 protected:
  virtual void paused() = 0;   // a token was handed out
  virtual void resumed() = 0;  // a token went

 private:
  friend class DisplayPause;
};

inline void DisplayPause::release() {
  if (DisplayPauses* owner = std::exchange(owner_, nullptr)) owner->resumed();
}

}  // namespace pelorin
