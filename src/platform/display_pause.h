#pragma once
// The pause of the displays' supervision, with one owner (the station) that hands out scoped
// tokens: while any token is held, the main, send and announcement timers stand still; when the
// last one goes they come back as they were. Pauses nest (the preferences window holds one, an
// upload started from it another). The exit takes the last pause of all: from then on releasing
// a token restarts nothing, and `ending()` tells the holders that the displays were switched to
// the clock, so that they send them nothing more (no configuration, no test picture).
//
// Window thread only. Tokens must not outlive their owner.

#include "platform/attachment.h"

namespace pelorin {

// One held pause: released by reset() or when it goes; an empty token (default made, or moved
// from) holds nothing.
using DisplayPause = Attachment;

class DisplayPauses {
 public:
  virtual ~DisplayPauses() = default;

  // One more pause, held until the token goes.
  [[nodiscard]] DisplayPause pause() {
    paused();
    return DisplayPause([this] { resumed(); });
  }
  // Whether the program is ending: the exit's pause is taken and is never released.
  [[nodiscard]] virtual bool ending() const = 0;

 protected:
  virtual void paused() = 0;   // a token was handed out
  virtual void resumed() = 0;  // a token went
};

}  // namespace pelorin
