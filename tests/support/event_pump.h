#pragma once
// Running the window thread's event loop from a test: for a span of time, or until a state the
// test can observe is reached.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <functional>

namespace pelorin::test {

// Processes the window thread's events that have come or come within `most`, asleep until then: a test's own
// loop must not take the core from the threads whose work it waits for (some run at a lower
// priority than the window thread).
inline void processEventsFor(std::chrono::milliseconds most) {
  // Not a nested event loop: after QCoreApplication::exit() such a loop would end at once.
  QTimer wake;  // an event within `most` at the latest
  wake.setTimerType(Qt::PreciseTimer);
  wake.setSingleShot(true);
  wake.start(most);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Processes the window thread's events for `d`: for a test that looks at what a span of the
// program's own timers did (ticks, cadence), not as a stand-in for another thread's state.
inline void pump(std::chrono::milliseconds d) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < d.count()) processEventsFor(std::chrono::milliseconds(2));
}

// Processes the window thread's events until `done` holds, at most `timeout`; whether it held.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() >= timeout.count()) return done();
    processEventsFor(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace pelorin::test
