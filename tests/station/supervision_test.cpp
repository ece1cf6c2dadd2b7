/*
 * Checks the main and send timer logic through recorded actions: each action appends its step name
 * to a log, so a test compares which steps a tick runs and in what order. Judged by the expected
 * logs, MainTimerLogic::tick runs presence and status on every tick, schedules when the day
 * changes, clock3 and push when the hour or the UTC offset changes, and previews, playList and
 * internet when the minute changes. It also switches the send timer on every fifth tick.
 * SendTimerLogic::tick walks nine bays, drawing and sending the halls after bay one, and stands
 * still while the displays are paused.
 */
#include "station/supervision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelorin {
namespace {

// Records the order in which the main timer's actions run.
struct MainRecorder {
  std::vector<std::string> log;
  // The step that throws after logging itself, so its name still appears in the log; while it
  // matches no step, nothing throws.
  std::string failing;  // the action that throws

  MainTimerActions actions() {
    auto rec = [this](const char* name) {
      return [this, name] {
        log.emplace_back(name);
        if (failing == name) throw std::runtime_error("unresolvable address");
      };
    };
    MainTimerActions a;
    a.switchSendTimerOn = rec("sendTimerOn");
    a.recoveryBigImages = rec("previews");
    a.makePlayList = rec("playList");
    a.testInternetConnection = rec("internet");
    a.sendClockToClockDisplay = rec("clock3");
    a.sendConfigsToLED = rec("push");
    a.rebuildSchedules = rec("schedules");
    a.broadcastPresence = rec("presence");
    a.rebuildStatusLines = rec("status");
    return a;
  }
};

// A May 2016 civil time, built with fromCivil and turned back with toCivil.
CivilTime at(int day, int hour, int minute, int second) {
  return toCivil(fromCivil(2016, 5, day, hour, minute, second));
}

using Log = std::vector<std::string>;

TEST(MainTimer, FirstTickCountsChangesAgainstZero) {
  const struct {
    const char* name;
    CivilTime start;
    Log expected;
  } cases[] = {
      {"10:00:30: day and hour, the minute work waits for 10:01",
       at(12, 10, 0, 30),
       {"clock3", "push", "schedules", "presence", "status"}},
      {"00:00:15: the schedules only", at(12, 0, 0, 15), {"schedules", "presence", "status"}},
      {"08:30:00: everything",
       at(12, 8, 30, 0),
       {"previews", "playList", "internet", "clock3", "push", "schedules", "presence", "status"}},
  };
  // The previous tick counts as all zeros: at 00:00:15 only the day differs, so only schedules
  // runs; at 10:00:30 the minute 0 equals zero, so its work is skipped.
  for (const auto& c : cases) {
    MainRecorder rec;
    MainTimerLogic timer(rec.actions());
    timer.tick(c.start);
    EXPECT_EQ(rec.log, c.expected) << c.name;
  }
}

TEST(MainTimer, SendTimerIsSwitchedOnEveryFifthTick) {
  MainRecorder rec;
  MainTimerLogic timer(rec.actions());
  std::vector<int> onAt;
  for (int i = 1; i <= 11; ++i) {
    rec.log.clear();
    timer.tick(at(12, 9, 15, 0));
    // The switch comes first in a tick's log, so the front entry tells whether this tick switched
    // it on.
    if (!rec.log.empty() && rec.log.front() == "sendTimerOn") onAt.push_back(i);
  }
  EXPECT_EQ(onAt, (std::vector<int>{5, 10}));
}

TEST(MainTimer, CrossingMidnightMakesThePlayListBeforeTheRebuild) {
  MainRecorder rec;
  MainTimerLogic timer(rec.actions());
  timer.tick(at(12, 23, 59, 59));
  rec.log.clear();
  // Going from 23:59:59 to 00:00:00 of the next day changes the minute, hour and day at once, so
  // every step runs, in order.
  timer.tick(at(13, 0, 0, 0));
  EXPECT_EQ(rec.log,
            (Log{"previews", "playList", "internet", "clock3", "push", "schedules", "presence", "status"}));
  rec.log.clear();
  timer.tick(at(13, 0, 0, 1));  // nothing changed: only the every-second work
  EXPECT_EQ(rec.log, (Log{"presence", "status"}));
}

// Summer time ends at 03:00 CEST, when the clocks go back to 02:00 CET: the hour number repeats
// but the clock display must be set anew. Spring forward skips an hour and changes it anyway.
TEST(MainTimer, AChangeOfTheUtcOffsetCountsAsANewHour) {
  // UTC offsets in seconds: CET is one hour east, CEST two.
  constexpr int cet = 3600, cest = 7200;
  const struct {
    const char* name;
    int day, hour, minute, second, offset;
    Log expected;
  } steps[] = {
      {"summer time", 30, 2, 59, 58, cest, {}},
      {"same hour", 30, 2, 59, 59, cest, {"presence", "status"}},
      {"back to winter time: 02:00 again",
       30,
       2,
       0,
       0,
       cet,
       {"previews", "playList", "internet", "clock3", "push", "presence", "status"}},
      {"winter time goes on", 30, 2, 0, 1, cet, {"presence", "status"}},
  };
  MainRecorder rec;
  MainTimerLogic timer(rec.actions());
  ManualClock clock(fromCivil(2016, 10, 30));
  for (const auto& st : steps) {
    rec.log.clear();
    clock.set(fromCivil(2016, 10, st.day, st.hour, st.minute, st.second), st.offset);
    // Between the summer and winter steps only the offset tells the repeated hour 2 apart.
    timer.tick(clock.civilNow());
    if (st.expected.empty()) continue;  // the first tick: everything is new
    EXPECT_EQ(rec.log, st.expected) << st.name;
  }

  // Spring forward: one hour change, not two.
  rec.log.clear();
  clock.set(fromCivil(2016, 3, 27, 1, 59, 59), cet);
  timer.tick(clock.civilNow());
  rec.log.clear();
  // Going from 01:59:59 CET to 03:00:00 CEST changes both the hour number and the offset, yet they
  // count as a single hour change.
  clock.set(fromCivil(2016, 3, 27, 3, 0, 0), cest);
  timer.tick(clock.civilNow());
  EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "clock3"), 1);
}

TEST(MainTimer, AFailingStepStopsOnlyItself) {
  for (const char* failing : {"previews", "clock3", "push", "schedules", "presence"}) {
    MainRecorder rec;
    rec.failing = failing;
    std::vector<std::string> errors;
    MainTimerActions a = rec.actions();
    a.onError = [&](std::string_view step, std::string_view) { errors.emplace_back(step); };
    MainTimerLogic timer(std::move(a));
    timer.tick(at(12, 8, 30, 0));
    // The throwing step does not stop the steps after it in the same tick, and onError gets that
    // step's name once.
    EXPECT_EQ(rec.log,
              (Log{"previews", "playList", "internet", "clock3", "push", "schedules", "presence", "status"}))
        << failing;
    EXPECT_EQ(errors.size(), 1U) << failing;
    rec.log.clear();
    timer.tick(at(12, 8, 30, 1));  // handled: not repeated on the next tick
    EXPECT_EQ(rec.log, (Log{"presence", "status"})) << failing;
  }
}

struct SendRecorder {
  std::vector<std::string> log;
  bool paused = false;
  bool inside = true;
  // The bay whose refresh throws; 0 matches none of bays 1 to 9.
  int failingBay = 0;

  SendTimerActions actions() {
    SendTimerActions a;
    a.displaysPaused = [this] { return paused; };
    a.refreshBoard = [this](int bay) {
      log.push_back("bay" + std::to_string(bay));
      if (bay == failingBay) throw std::runtime_error("bad page");
    };
    a.createBigLeds = [this] { log.emplace_back("stack"); };
    a.drawClockLine = [this] { log.emplace_back("clockLine"); };
    a.animateHalls = [this] { log.emplace_back("animate"); };
    a.insideWorkingHours = [this] { return inside; };
    a.clearHalls = [this] { log.emplace_back("dark"); };
    a.sendHallImages = [this] { log.emplace_back("send"); };
    return a;
  }
};

TEST(SendTimer, NineTicksACycleWithTheHallsAfterBayOne) {
  SendRecorder rec;
  rec.failingBay = 4;  // a failing board does not hold up the cycle
  SendTimerLogic timer(rec.actions());
  // Ten ticks cover nine bays, then the second cycle's bay one with its halls; RefreshLED then
  // returns 2, the bay after the one just drawn.
  for (int i = 0; i < 10; ++i) timer.tick();
  EXPECT_EQ(rec.log, (Log{"bay1", "stack", "clockLine", "animate", "send", "bay2", "bay3", "bay4", "bay5",
                          "bay6", "bay7", "bay8", "bay9", "bay1", "stack", "clockLine", "animate", "send"}));
  EXPECT_EQ(timer.RefreshLED(), 2);
}

TEST(SendTimer, OutsideWorkingHoursTheHallsGoDark) {
  SendRecorder rec;
  rec.inside = false;
  SendTimerLogic timer(rec.actions());
  timer.tick();
  // dark comes between animate and send, so the cleared halls are still sent.
  EXPECT_EQ(rec.log, (Log{"bay1", "stack", "clockLine", "animate", "dark", "send"}));
}

TEST(SendTimer, WhileTheDisplaysArePausedNothingIsDrawnAndTheBayWaits) {
  SendRecorder rec;
  SendTimerLogic timer(rec.actions());
  timer.tick();
  timer.tick();
  rec.paused = true;
  rec.log.clear();
  // Paused ticks call nothing and do not advance the bay: the next unpaused tick draws bay 3,
  // after bays 1 and 2.
  for (int i = 0; i < 20; ++i) timer.tick();
  EXPECT_TRUE(rec.log.empty());
  rec.paused = false;
  timer.tick();
  EXPECT_EQ(rec.log, (Log{"bay3"}));
}

}  // namespace
}  // namespace pelorin
