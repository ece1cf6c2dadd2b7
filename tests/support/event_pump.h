#pragma once
// Running the window thread's event loop from a test: for a span of time, or until a state the
// test can observe is reached.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>

namespace pelorin::test {

// Processes the window thread's events for `d`: for a test that looks at what a span of the
// program's own timers did (ticks, cadence), not as a stand-in for another thread's state.
inline void pump(std::chrono::milliseconds d) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < d.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Processes the window thread's events until `done` holds, at most `timeout`; whether it held.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() >= timeout.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace pelorin::test
