#pragma once
// Ending the desktop session (shutdown, logout), Ctrl-C or a service manager's stop: SIGTERM,
// SIGINT and SIGHUP. The signal handler only counts and wakes the window thread, which ends the
// program as "Tak" in the exit question does and then ends every event loop, a modal window's
// too. A second signal while that runs ends the process at once.

#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/attachment.h"

namespace pelorin {

// Installs the signal handlers, once per process, before the application object exists: a signal
// that comes before the program is made is answered as soon as a SessionEnd listens.
void catchSessionEnd();

// Answers a caught signal on the window thread, once: the program (when one is attached) ends as
// after "Tak", then the event loops end. Window thread only; made after catchSessionEnd().
class SessionEnd {
 public:
  SessionEnd();
  // A signal after this is counted anew (the first one is answered again).
  ~SessionEnd();
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  // What ends the program as "Tak" does, run when a signal is answered, for as long as the token
  // is held (in place of any other). The token must not outlive the SessionEnd.
  [[nodiscard]] Attachment attach(std::function<void()> endProgram);
  // Whether a signal came and was answered.
  [[nodiscard]] bool ended() const { return ended_; }

 private:
  void answer();

  std::optional<QSocketNotifier> notifier_;  // none: the signals are not caught
  std::function<void()> endProgram_;
  std::uint64_t attachment_ = 0;  // which attach() the program came with
  bool ended_ = false;
};

}  // namespace pelorin
