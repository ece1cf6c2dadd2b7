#pragma once
// The pause of the displays' supervision, with one owner (the station) that hands out scoped
// tokens: while any token is held, the main, send and announcement timers stand still; when the
// last one goes they come back as they were. Pauses nest (the preferences window holds one, an
// upload started from it holds the main timer besides). The exit takes the last pause of all:
// from then on releasing a token restarts nothing, and `ending()` tells the holders that the
// program is ending, so that they send the displays nothing more (no configuration, no test
// picture) and start no upload. An upload tells that it is under way: the exit waits for it.
//
// Window thread only. Tokens must not outlive their owner.

#include <chrono>
#include <functional>

#include "platform/attachment.h"

namespace pelorin {

// One held pause: released by reset() or when it goes; an empty token (default made, or moved
// from) holds nothing.
using DisplayPause = Attachment;

// An upload to a controller's flash under way: the controller it writes (its number) and about
// how long it still runs.
struct UploadUnderWay {
  int controller = 0;
  std::function<std::chrono::milliseconds()> remaining;
};

class DisplayPauses {
 public:
  virtual ~DisplayPauses() = default;

  // One more pause, held until the token goes.
  [[nodiscard]] DisplayPause pause() {
    paused();
    return DisplayPause([this] { resumed(); });
  }
  // An upload's hold of the main timer: a pause that also stops a main timer running under
  // another pause, and that, when it goes, has the main timer run again however the others
  // stand (the send and announcement timers stay with them: the preferences window left open
  // after an upload keeps its hall images still, not the hourly work).
  [[nodiscard]] DisplayPause holdMainTimer() {
    mainTimerHeld();
    return DisplayPause([this] { mainTimerReleased(); });
  }
  // An upload under way, from its erase to its end (its closing restart command sent), for as
  // long as the token is held. The exit that comes meanwhile waits for it: a controller whose
  // flash an upload left half written shows nothing, so the upload runs to its end, and the
  // displays are switched to the clock only after it (and the controller's restart).
  [[nodiscard]] DisplayPause holdForUpload(UploadUnderWay upload) {
    uploadBegan(std::move(upload));
    return DisplayPause([this] { uploadEnded(); });
  }
  // Whether the program is ending: the exit's pause is taken and is never released.
  [[nodiscard]] virtual bool ending() const = 0;

 protected:
  virtual void paused() = 0;                            // a token was handed out
  virtual void resumed() = 0;                           // a token went
  virtual void mainTimerHeld() = 0;                     // a hold of the main timer was handed out
  virtual void mainTimerReleased() = 0;                 // a hold of the main timer went
  virtual void uploadBegan(UploadUnderWay upload) = 0;  // an upload's hold was handed out
  virtual void uploadEnded() = 0;                       // it went: the upload has ended
};

}  // namespace pelorin
