#pragma once
// The station's timers for tests and benchmarks, which drive ticks by hand, start the send timer
// without waiting for the fifth main tick, or watch the timers' state. The program's windows have
// no such access: they pause the displays with Station::pause().

#include <QTimer>

#include "station/station.h"

namespace pelorin {

struct StationTimers {
  static QTimer& main(Station& s) { return s.MainTimer; }
  static QTimer& send(Station& s) { return s.TimerSendImage; }
  static QTimer& info(Station& s) { return s.TimerInternet; }
  static QTimer& speak(Station& s) { return s.TimerSpeak; }
};

}  // namespace pelorin
