// The announcement road on a hand-moved clock: which scans queue a run, the list's limits, the
// working hours, and what the player thread is handed and plays. The sound service is a
// recording stand-in; the hand-over is run by the test as the window thread would.

#include "station/announcements.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/queued_handover.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using voice::SoundResult;

// Records every file played; a held playback lasts until released or stopped.
class FakeSound {
 public:
  // Each call is recorded as "file@volume" before the wait, so waitForCalls sees a held playback
  // as already started. A missing file is still recorded, and then returns skipped instead of ok.
  SoundResult play(const std::filesystem::path& file, int volume, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    calls_.push_back(file.string() + "@" + std::to_string(volume));
    changed_.notify_all();
    // A stop request must wake the wait below, because the predicate is only re-read on a
    // notification. Taking the mutex before notifying keeps the wake-up from falling between the
    // waiter's check and its sleep.
    std::stop_callback wake(stop, [this] {
      std::lock_guard inner(mutex_);
      changed_.notify_all();
    });
    // Returns at once unless hold(true) is in force. With a hold, it returns after hold(false) or
    // after the player's stop token is requested.
    changed_.wait(lock, [&] { return !hold_ || stop.stop_requested(); });
    if (missing_.contains(file.string())) return SoundResult::skipped("brak pliku " + file.string());
    return SoundResult::ok();
  }
  void setMissing(std::set<std::string> files) {
    std::lock_guard lock(mutex_);
    missing_ = std::move(files);
  }
  void hold(bool on) {
    std::lock_guard lock(mutex_);
    hold_ = on;
    changed_.notify_all();
  }
  // Waits at most five seconds for at least n recorded calls. A false result lets a test fail with
  // ASSERT instead of hanging on a player that never got there.
  bool waitForCalls(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return calls_.size() >= n; });
  }
  // Returns a copy under the lock, since the player thread may still be appending.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::set<std::string> missing_;
  bool hold_ = false;
};

// One station: a timetable, today's schedules, settings, the road and its speak timer.
struct Station {
  // The day stays fixed at 07:00 on the twelfth; scanAt only moves the time of day.
  ManualClock clock{fromCivil(2016, 5, 12, 7, 0)};
  AppSettings settings;
  TodaySchedules schedules;
  std::unique_ptr<sRozklad> rozklad = std::make_unique<sRozklad>();
  QueuedHandover handover;
  FakeSound sound;
  bool timerOn = false;
  std::vector<std::string> log;
  std::mutex faultsMutex;
  // The player thread appends here, hence faultsMutex; tests take the same lock before reading.
  std::vector<std::string> faults;  // from the player thread
  std::unique_ptr<Announcements> road;

  // The seams tie the road to this station. The speak-timer switch only records its state in
  // timerOn, playback goes to FakeSound, and log and fault lines go to the two vectors.
  Station() {
    settings.lDzwiek = "dzwiek/chime.mp3";
    Announcements::Seams seams;
    seams.switchSpeakTimer = [this](bool on) { timerOn = on; };
    seams.playFile = [this](const std::filesystem::path& f, int v, std::stop_token s) {
      return sound.play(f, v, s);
    };
    seams.log = [this](const std::string& line) { log.push_back(line); };
    seams.fault = [this](const std::string& line) {
      std::lock_guard lock(faultsMutex);
      faults.push_back(line);
    };
    road = std::make_unique<Announcements>(clock, settings, schedules, *rozklad, handover, std::move(seams));
  }

  // A run of the timetable at position `pos` and its entry in bay `bay`'s schedule for today.
  sRelacjaHarmonogram& addRun(int bay, int time, int pos, bool announce = true) {
    // A position outside 1..RelacjaMax leaves the timetable alone but still gets a bay entry, so
    // tests can queue stale positions such as 0 or 2000. relacjacount only grows: adding position
    // 3 after 5 keeps it at 5.
    if (pos >= 1 && pos <= RelacjaMax) {
      rozklad->relacjacount = static_cast<std::uint16_t>(std::max<int>(rozklad->relacjacount, pos));
      srelacja& run = rozklad->slot(pos);
      run.time = static_cast<std::uint16_t>(time);
      run.playsound = announce;
      // Stored with a backslash; the tests expect it to be opened as "mp3/runN.mp3".
      run.pathsound.assign("mp3\\run" + std::to_string(pos) + ".mp3");
    }
    sHarmonogram& h = *schedules.slot(bay);
    // Count is incremented first, so a bay's entries are numbered from 1 in the order they are
    // added.
    sRelacjaHarmonogram& e = h.entry(++h.Count);
    e.time = static_cast<std::uint16_t>(time);
    e.RozkladPos = pos;
    e.used = true;
    e.playsound = announce;
    e.playsoundbefore = announce;
    return e;
  }

  void scanAt(int minuteOfDay) {
    // Minute 479 gives 7:59. Callers keep minutes below 24*60, since 1440 would give hour 24.
    clock.set(fromCivil(2016, 5, 12, minuteOfDay / 60, minuteOfDay % 60));
    road->MakePlayList();
  }
  // Only the first count places of the fixed-size playlist are in use.
  std::vector<int> queued() const {
    const voice::tPlay& p = road->Play();
    return {p.playlist.begin(), p.playlist.begin() + p.count};
  }
  // The window thread's side of a playback: runs the hand-back when it comes.
  bool waitForPlaybackEnd() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (road->Play().playing && std::chrono::steady_clock::now() < deadline) {
      handover.runPending();
      std::this_thread::sleep_for(1ms);
    }
    return !road->Play().playing;
  }
};

// Every minute of the day is scanned, and PlayListEnded empties the list after each scan, so each
// recorded count belongs to one scan. With lead 10 and an 8:00 departure, 7:50 queues one position
// and 7:59 queues one. With lead 1, both passes land on 7:59 and queue two. A departure at 0:05
// with lead 10 is caught only at 0:04, and one at midnight never.
TEST(PlayList, EachAnnouncementIsQueuedInItsMinuteOnly) {
  const struct {
    const char* what;
    int lead, departure;
    std::vector<std::pair<int, int>> scans;  // minute of the scan, positions it queued
  } cases[] = {
      {"lead 10", 10, 8 * 60, {{7 * 60 + 50, 1}, {7 * 60 + 59, 1}}},
      {"lead 1: both passes in one scan", 1, 8 * 60, {{7 * 60 + 59, 2}}},
      {"lead 0: in the departure minute", 0, 8 * 60, {{7 * 60 + 59, 1}, {8 * 60, 1}}},
      {"midnight: never", 10, 0, {}},
      {"less than the lead after midnight", 10, 5, {{4, 1}}},
  };
  for (const auto& c : cases) {
    Station s;
    s.settings.cCommingKurs = static_cast<std::uint32_t>(c.lead);
    s.addRun(1, c.departure, 1);
    std::vector<std::pair<int, int>> scans;
    for (int minute = 0; minute < 24 * 60; ++minute) {
      s.scanAt(minute);
      if (s.road->Play().count > 0) scans.emplace_back(minute, s.road->Play().count);
      voice::PlayListEnded(s.road->Play());
    }
    EXPECT_EQ(scans, c.scans) << c.what;
  }
}

// At 7:59 the one-minute pass goes bay by bay, so bay 1's run 2 comes before bay 2's run 1. The
// lead-time pass then adds the same two 8:00 runs in the same order. Run 3 at 8:01 matches neither
// pass at 7:59.
TEST(PlayList, OneMinuteAnnouncementsFirstBayByBayThenTheLeadTime) {
  Station s;
  s.settings.cCommingKurs = 1;
  s.addRun(2, 8 * 60, 1);
  s.addRun(1, 8 * 60, 2);
  s.addRun(1, 8 * 60 + 1, 3);
  s.scanAt(7 * 60 + 59);
  EXPECT_EQ(s.queued(), (std::vector<int>{2, 1, 2, 1}));
  EXPECT_TRUE(s.timerOn);
}

// cbOdtwarzajPrzed off suppresses the 7:50 lead-time queue. cbOdtwarzajSlowne off suppresses the
// 7:59 queue and leaves the timer off. Switching it back on at 8:00 catches nothing up.
TEST(PlayList, SwitchesOff) {
  Station s;
  s.settings.cbOdtwarzajPrzed = false;
  const sRelacjaHarmonogram& e = s.addRun(1, 8 * 60, 1);
  s.scanAt(7 * 60 + 50);
  EXPECT_TRUE(s.queued().empty()) << "no lead-time announcement";
  s.settings.cbOdtwarzajSlowne = false;
  s.settings.cbOdtwarzajPrzed = true;
  s.scanAt(7 * 60 + 59);
  EXPECT_TRUE(s.queued().empty());
  EXPECT_FALSE(s.timerOn);
  EXPECT_TRUE(e.playsound && e.playsoundbefore) << "nothing queued, no flag cleared";
  s.settings.cbOdtwarzajSlowne = true;
  s.scanAt(8 * 60);
  EXPECT_TRUE(s.queued().empty()) << "a minute that passed is not caught up";
}

// With 30 positions waiting, the new one makes 31. With 31 waiting, the old list is dropped and
// only the new position 7 remains.
TEST(PlayList, AWaitingListLongerThanThirtyIsDroppedWhole) {
  const struct {
    int waiting;
    std::size_t after;
  } cases[] = {{30, 31}, {31, 1}};
  for (const auto& c : cases) {
    Station s;
    s.addRun(1, 8 * 60, 7);
    s.road->Play().count = c.waiting;
    s.road->Play().playlist.fill(9);
    s.scanAt(7 * 60 + 59);
    ASSERT_EQ(s.queued().size(), c.after) << c.waiting;
    EXPECT_EQ(s.queued().back(), 7);
  }
}

// 108 entries leave at 8:00 across nine bays. The list stops at PlayListMax with position 100
// last, so only the first 100 entries lose playsound. playsoundbefore stays set on all of them,
// and one log line mentions 100.
TEST(PlayList, NeverQueuesPastTheHundredthPosition) {
  Station s;
  s.settings.cCommingKurs = 1;  // the lead-time pass would match in the same scan
  std::vector<const sRelacjaHarmonogram*> entries;
  for (int bay = 1; bay <= 9; ++bay) {
    for (int k = 0; k < 12; ++k) entries.push_back(&s.addRun(bay, 8 * 60, (bay - 1) * 12 + k + 1));
  }
  s.scanAt(7 * 60 + 59);
  EXPECT_EQ(s.road->Play().count, voice::PlayListMax);
  EXPECT_EQ(s.queued().back(), 100);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(static_cast<bool>(entries[i]->playsound), i >= 100) << "entry " << i;
    EXPECT_TRUE(entries[i]->playsoundbefore) << "entry " << i;
  }
  ASSERT_EQ(s.log.size(), 1u);
  EXPECT_NE(s.log[0].find("100"), std::string::npos);
}

// With the chime and lead-time pass off, only the 7:51 run is queued at 7:50. The held playback
// switches the timer off. The 7:59 scan then adds nothing and leaves the 8:00 entry's playsound
// set. After the hand-back, Play equals a default tPlay, and at 8:00 the missed run is gone.
TEST(PlayList, APlaybackKeepsTheScanAway) {
  Station s;
  s.settings.cbOdtwarzajDzwiek = false;
  s.settings.cbOdtwarzajPrzed = false;
  s.addRun(1, 7 * 60 + 51, 1);
  const sRelacjaHarmonogram& later = s.addRun(2, 8 * 60, 2);
  s.scanAt(7 * 60 + 50);
  s.sound.hold(true);
  s.road->TimerSpeakTimer();
  EXPECT_FALSE(s.timerOn);
  ASSERT_TRUE(s.sound.waitForCalls(1));
  s.scanAt(7 * 60 + 59);
  EXPECT_EQ(s.queued(), (std::vector<int>{1})) << "nothing queued while playing";
  EXPECT_TRUE(later.playsound);
  s.sound.hold(false);
  ASSERT_TRUE(s.waitForPlaybackEnd());
  EXPECT_EQ(s.road->Play(), voice::tPlay{});
  s.scanAt(8 * 60);
  EXPECT_TRUE(s.queued().empty()) << "a run due during the playback is not announced later";
}

// Each case preloads one position and fires the timer at hh:30. With cbNadzor on and hours 5/23,
// play starts at 5 but not at 4 or 23. 7/7 and 22/6 at 23 never start; ON 24 starts at hour 0, and
// OFF 24 does not start at 12. When play does not start, timerOn stays on.
TEST(PlayList, TheListWaitsForWorkingHours) {
  const struct {
    const char* what;
    bool nadzor;
    std::uint32_t on, off;
    int hour;
    bool starts;
  } cases[] = {
      {"not enforced", false, 5, 23, 3, true},  {"defaults, before", true, 5, 23, 4, false},
      {"defaults, at 5", true, 5, 23, 5, true}, {"defaults, at 23", true, 5, 23, 23, false},
      {"ON = OFF", true, 7, 7, 7, false},       {"22/6 at night", true, 22, 6, 23, false},
      {"no start item", true, 24, 23, 0, true}, {"no end item", true, 5, 24, 12, false},
  };
  for (const auto& c : cases) {
    Station s;
    s.settings.cbNadzor = c.nadzor;
    s.settings.cbON = c.on;
    s.settings.cbOFF = c.off;
    s.road->Play().count = 1;
    s.road->Play().playlist[0] = 1;
    s.addRun(1, 0, 1);
    s.timerOn = true;
    s.clock.set(fromCivil(2016, 5, 12, c.hour, 30));
    s.road->TimerSpeakTimer();
    EXPECT_EQ(s.road->Play().playing, c.starts) << c.what;
    EXPECT_EQ(s.timerOn, !c.starts) << c.what;
    if (c.starts) {
      EXPECT_TRUE(s.waitForPlaybackEnd()) << c.what;
    }
  }
}

// Forty runs from 23:11, two per minute, are scanned outside the 5..23 hours. Nothing plays, and
// dropping any list longer than thirty keeps the count at 32 or less. The 4:50 run, queued at
// 4:49, is played last at 5:00 the next day, after fewer than 31 files.
TEST(PlayList, AListQueuedAtNightIsDroppedOrPlayedAtTheStart) {
  Station s;
  s.settings.cbNadzor = true;  // 5..23
  s.settings.cbOdtwarzajPrzed = false;
  s.settings.cbOdtwarzajDzwiek = false;
  for (int k = 0; k < 40; ++k) s.addRun(1 + k % 9, 23 * 60 + 11 + k / 2, k + 1);
  s.addRun(1, 4 * 60 + 50, 41);
  for (int minute = 23 * 60 + 10; minute < 23 * 60 + 40; ++minute) {
    s.scanAt(minute);
    s.road->TimerSpeakTimer();
    ASSERT_FALSE(s.road->Play().playing);
    ASSERT_LE(s.road->Play().count, 32);
  }
  s.scanAt(4 * 60 + 49);
  s.clock.set(fromCivil(2016, 5, 13, 5, 0));
  s.road->TimerSpeakTimer();
  ASSERT_TRUE(s.waitForPlaybackEnd());
  const auto calls = s.sound.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "mp3/run41.mp3@100");
  EXPECT_LT(calls.size(), 31u);
}

// Volume items scale by ten: cbDzwiekVolume 5 plays the chime at 50, and cbVolume 11 plays at 0.
// The player reads the timetable when it starts, so run 2 switched off and run 3 past relacjacount
// are not played.
TEST(PlayList, ThePlayerGetsTheRunsAsTheyAreWhenItStarts) {
  Station s;
  s.settings.cbDzwiekVolume = 5;
  s.settings.cbVolume = 11;  // no such item: silent, not a wrapped level
  s.addRun(1, 8 * 60, 1);
  s.addRun(1, 8 * 60, 2);
  s.addRun(1, 8 * 60, 3);
  s.addRun(2, 8 * 60, 0);     // stale positions: skipped
  s.addRun(2, 8 * 60, 2000);  // past the timetable
  s.scanAt(7 * 60 + 59);
  s.rozklad->slot(2).playsound = false;  // switched off in the dispatcher after queuing
  s.rozklad->relacjacount = 2;           // run 3 deleted meanwhile
  s.road->TimerSpeakTimer();
  ASSERT_TRUE(s.waitForPlaybackEnd());
  EXPECT_EQ(s.sound.calls(), (std::vector<std::string>{"dzwiek/chime.mp3@50", "mp3/run1.mp3@0"}));
  ASSERT_FALSE(s.log.empty());
  EXPECT_NE(s.log.front().find("3 queued position"), std::string::npos) << s.log.front();
}

// A missing chime or announcement file is skipped, and said once however often it is skipped.
TEST(PlayList, AMissingFileIsSaidOnceHoweverOftenItIsSkipped) {
  // The chime is played before each run. The chime is skipped three times and run 2 twice across
  // both playbacks, yet each missing file gives one fault line.
  Station s;
  s.sound.setMissing({"dzwiek/chime.mp3", "mp3/run2.mp3"});
  s.addRun(1, 8 * 60, 1);
  s.addRun(1, 8 * 60, 2);
  s.scanAt(7 * 60 + 59);
  s.road->TimerSpeakTimer();
  ASSERT_TRUE(s.waitForPlaybackEnd());
  s.addRun(2, 8 * 60 + 1, 2);
  s.scanAt(8 * 60);
  s.road->TimerSpeakTimer();
  ASSERT_TRUE(s.waitForPlaybackEnd());
  EXPECT_EQ(s.sound.calls(),
            (std::vector<std::string>{"dzwiek/chime.mp3@100", "mp3/run1.mp3@100", "dzwiek/chime.mp3@100",
                                      "mp3/run2.mp3@100", "dzwiek/chime.mp3@100", "mp3/run2.mp3@100"}));
  std::lock_guard lock(s.faultsMutex);
  EXPECT_EQ(s.faults, (std::vector<std::string>{"Zapowiedź: brak pliku dzwiek/chime.mp3; plik pominięty",
                                                "Zapowiedź: brak pliku mp3/run2.mp3; plik pominięty"}));
}

// Stop must return within two seconds, both with the player held and with the handover closed and
// the hold released. At most two files are started.
TEST(PlayList, ExitDuringAPlaybackStopsItAndJoinsThePlayer) {
  for (const bool windowThreadGone : {false, true}) {
    Station s;
    s.addRun(1, 8 * 60, 1);
    s.scanAt(7 * 60 + 59);
    s.sound.hold(true);
    s.road->TimerSpeakTimer();
    ASSERT_TRUE(s.sound.waitForCalls(1));
    if (windowThreadGone) {
      // The window thread stops taking work first; the end of the playback must not wait on it.
      s.handover.close();
      s.sound.hold(false);
    }
    const auto start = std::chrono::steady_clock::now();
    s.road->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_LE(s.sound.calls().size(), 2u);
  }
}

// A run's sound path as the dispatcher stores it ("mp3\" and the name, what other stations read)
// and as timetables of this program stored it before ("mp3/"): both open the same file.
TEST(PlayList, BothStoredSeparatorsOpenTheFileBelowTheWorkingFolder) {
  // Both separators are turned into forward slashes on opening. The chime is off, so the run's
  // file is the only call.
  const struct {
    const char* stored;
    const char* opened;
  } cases[] = {
      {"mp3\\001_P00_G08-00_X__.mp3", "mp3/001_P00_G08-00_X__.mp3"},
      {"mp3/001_P00_G08-00_X__.mp3", "mp3/001_P00_G08-00_X__.mp3"},
      {"dzwieki\\stare\\kurs.mp3", "dzwieki/stare/kurs.mp3"},
  };
  for (const auto& c : cases) {
    Station s;
    s.settings.cbOdtwarzajDzwiek = false;
    s.addRun(1, 8 * 60, 1);
    s.rozklad->slot(1).pathsound.assign(c.stored);
    s.scanAt(7 * 60 + 59);
    s.road->TimerSpeakTimer();
    ASSERT_TRUE(s.waitForPlaybackEnd()) << c.stored;
    EXPECT_EQ(s.sound.calls(), std::vector<std::string>{std::string(c.opened) + "@100"}) << c.stored;
  }
}

}  // namespace
}  // namespace pelorin
