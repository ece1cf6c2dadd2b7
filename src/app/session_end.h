#pragma once
// Ending the desktop session (shutdown, logout), Ctrl-C or a service manager's stop: SIGTERM,
// SIGINT and SIGHUP. The signal handler only counts and wakes the window thread, which ends the
// program as "Tak" in the exit question does and then ends every event loop, a modal window's
// too. A second signal while that runs ends the process at once.

#include <QSocketNotifier>
#include <optional>

namespace pelorin {

class Program;

// Installs the signal handlers, once per process, before the application object exists: a signal
// that comes before the program is made is answered as soon as a SessionEnd listens.
void catchSessionEnd();

// Answers a caught signal on the window thread, once: the program (when one runs) ends as after
// "Tak", then the event loops end. Window thread only; made after catchSessionEnd().
class SessionEnd {
 public:
  SessionEnd();
  // A signal after this is counted anew (the first one is answered again).
  ~SessionEnd();
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  void setProgram(Program* program) { program_ = program; }
  // Whether a signal came and was answered.
  [[nodiscard]] bool ended() const { return ended_; }

 private:
  void answer();

  std::optional<QSocketNotifier> notifier_;  // none: the signals are not caught
  Program* program_ = nullptr;
  bool ended_ = false;
};

}  // namespace pelorin
