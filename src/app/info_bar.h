#pragma once
// The schedule of the info bar's one-second timer: when to test the internet connection and
// when to fetch the weather. Qt-free so the counting can be walked through in tests.

#include <cstdint>

namespace pelorin {

class InfoBarSchedule {
 public:

  // Whether this tick tests the connection (before the test runs).
  [[nodiscard]] bool testDue() const { return TimerInternetCounter == 0; }
  // Whether this tick fetches the weather; asked after the test, which may have made it due.
  [[nodiscard]] bool fetchDue() const { return TimerPogodaCounter == 0; }
  // The end of a tick: both counters move on and wrap.
  void advance() {
    if (++TimerInternetCounter > 60) TimerInternetCounter = 0;
    if (++TimerPogodaCounter > 3600) TimerPogodaCounter = 0;
  }
  // A test found the connection anew: fetch at once.
  void connectionCameBack() { TimerPogodaCounter = 0; }
  // A click on a label restarts the periodic schedule.
  void restart() { TimerInternetCounter = TimerPogodaCounter = 1; }

  std::int32_t TimerInternetCounter = 0;
  std::int32_t TimerPogodaCounter = 0;
};

}  // namespace pelorin
