/*
 * Tests how CreateHarmonogram builds one bay's departures for a date from a timetable, how the
 * running and next-run queries read such a schedule, and how TodaySchedules keeps a schedule per
 * bay rebuilt from a clock. The fixture fills the timetable through addRun, storing in each run's
 * rok[year][day] cell the bay it leaves from that day, 0 meaning it does not run. Schedules are
 * built after the runs are added, and every entry remembers its timetable slot in RozkladPos.
 */
#include "core/schedules.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pelorin {
namespace {

// A timetable whose runs depart on one date only, each from the bay given.
class SchedulesTest : public testing::Test {
 protected:
  // Every run in the fixture runs only on 12 May 2016.
  static constexpr int Y = 2016, M = 5, D = 12;

  // Adds a run leaving at hh:mm from `bay` (0: does not run) on the test date; returns its slot.
  int addRun(int hh, int mm, int bay, const char* cel = "Kraków") {
    // Slots are numbered from 1: the count is raised first and the new count is the slot of the
    // added run.
    const int j = ++tt->relacjacount;
    srelacja& r = tt->slot(j);
    r.time = static_cast<std::uint16_t>(hh * 60 + mm);
    r.text_to.setUtf8(cel);
    // value() throws if the date falls outside the tables; the test date lies inside them.
    const DayCell c = dayCell(Y, M, D).value();
    r.rok[c.year][c.day] = static_cast<std::uint8_t>(bay);
    return j;
  }

  [[nodiscard]] sHarmonogram schedule(int bay) const { return CreateHarmonogram(*tt, bay, Y, M, D); }

  std::unique_ptr<sRozklad> tt = std::make_unique<sRozklad>();
};

// Entries are numbered from 1 to count, so this gives the timetable slots in schedule order.
std::vector<int> positions(const sHarmonogram& h) {
  std::vector<int> out;
  for (int i = 1; i <= h.count(); ++i) out.push_back(h.entry(i).RozkladPos);
  return out;
}

TEST_F(SchedulesTest, SortedByDepartureEqualTimesInTimetableOrder) {
  addRun(9, 0, 3);   // 1
  addRun(7, 30, 3);  // 2
  addRun(9, 0, 3);   // 3
  addRun(6, 0, 4);   // 4: another bay
  addRun(8, 0, 0);   // 5: not today
  addRun(7, 30, 3);  // 6
  addRun(5, 0, 9);   // 7
  // Sorted by departure with ties kept in slot order: the 07:30 runs 2 and 6 come before the 09:00
  // runs 1 and 3, and run 5, with bay 0, is in no schedule.
  EXPECT_EQ(positions(schedule(3)), (std::vector<int>{2, 6, 1, 3}));
  EXPECT_EQ(positions(schedule(4)), (std::vector<int>{4}));
  for (int bay = 1; bay <= 8; ++bay)
    for (int pos : positions(schedule(bay))) EXPECT_NE(pos, 7) << bay;
  EXPECT_EQ(positions(schedule(9)), (std::vector<int>{7}));
}

TEST_F(SchedulesTest, EntryCarriesTheRunsFields) {
  // The destination, with multi-byte characters, already fills text_to's 40 bytes.
  const int j = addRun(13, 45, 2, "Bielsko-Biała przez Żywiec i Szczyrk — długi cel");
  srelacja& r = tt->slot(j);
  r.typ = 3;
  r.przez1.setUtf8(std::string(40, 'p'));
  r.przez2.setUtf8("Łódź");
  r.playsound = true;
  r.pathsound.setUtf8("mp3/kurs.mp3");
  const sHarmonogram h = schedule(2);
  ASSERT_EQ(h.Count, 1);
  const sRelacjaHarmonogram& e = h.entry(1);
  EXPECT_EQ(e.time, 13 * 60 + 45);
  EXPECT_EQ(e.RozkladPos, j);
  EXPECT_TRUE(e.used);
  EXPECT_EQ(e.typ, 3);
  // The entry's texts keep at most 39 bytes: the destination's first 39 and przez1's 40 characters
  // cut to 39.
  EXPECT_EQ(e.cel.bytes(), r.text_to.bytes().substr(0, 39));
  EXPECT_EQ(e.przez1.bytes(), std::string(39, 'p'));
  EXPECT_EQ(e.przez2.utf8(), "Łódź");
  EXPECT_TRUE(e.playsound);
  // playsoundbefore is expected to be set as well, though only playsound was set on the run.
  EXPECT_TRUE(e.playsoundbefore);
  EXPECT_EQ(e.pathsound.utf8(), "mp3/kurs.mp3");
}

TEST_F(SchedulesTest, NothingOutsideTheTablesOrForAnImpossibleBay) {
  addRun(8, 0, 1);
  for (const auto& [y, m, d] : {std::tuple{2013, 12, 31}, std::tuple{2021, 1, 1}, std::tuple{2016, 2, 30},
                                std::tuple{2016, 13, 1}, std::tuple{0, 0, 0}})
    EXPECT_EQ(CreateHarmonogram(*tt, 1, y, m, d).Count, 0) << y << "-" << m << "-" << d;
  // Bay 0 would otherwise list every run that does not go today.
  addRun(9, 0, 0);
  // Bays 0 and -1 and those beyond the slots give empty schedules, so the bay-0 run added above is
  // never listed.
  for (int bay : {0, -1, 12, 255}) EXPECT_EQ(schedule(bay).Count, 0) << bay;
}

TEST_F(SchedulesTest, AtMostHarmoMaxEntriesTheFirstInTimetableOrder) {
  // Slot i + 1 departs at 23:59 - i minutes, so later slots leave earlier: for example slot 61
  // leaves at 22:59.
  for (int i = 0; i < 120; ++i) addRun(23 - i / 60, 59 - i % 60, 5);
  const sHarmonogram h = schedule(5);
  ASSERT_EQ(h.Count, HarmoMax);
  // Only the first HarmoMax slots are taken before sorting; since they depart in falling order,
  // entry 1 holds slot HarmoMax and entry HarmoMax holds slot 1.
  for (int i = 1; i <= HarmoMax; ++i) EXPECT_EQ(h.entry(i).RozkladPos, HarmoMax + 1 - i);
  TodaySchedules today;
  today.rebuild(*tt, Y, M, D);
  EXPECT_EQ(positions(*today.slot(5)), positions(h));
}

// A run is running from departure - lead to departure + after, both ends included, wrapping past
// midnight, so 00:05 runs at 00:00; it is next only while now is at most departure - lead, so at
// 07:50 the 08:00 run is both.
TEST(RunningAndNext, WindowsAroundDepartures) {
  struct Case {
    int departure, lead, after, now;
    bool running, next;
  };
  for (const Case c : {
           Case{480, 10, 10, 469, false, true},
           Case{480, 10, 10, 470, true, true},  // 07:50: running and still next
           Case{480, 10, 10, 471, true, false},
           Case{480, 10, 10, 490, true, false},
           Case{480, 10, 10, 491, false, false},
           Case{5, 10, 10, 0, true, false},  // 00:05 runs from before midnight; not next at 00:00
           Case{5, 10, 10, 15, true, false},
           Case{5, 10, 10, 16, false, false},
           Case{360, 30, 10, 0, false, true},
           Case{600, 0, 0, 599, false, true},
           Case{600, 0, 0, 600, true, true},
           Case{600, 0, 0, 601, false, false},
           Case{1439, 30, 30, 1439, true, false},
       }) {
    SCOPED_TRACE(testing::Message() << c.departure << " lead " << c.lead << " after " << c.after << " at "
                                    << c.now);
    sHarmonogram h{};
    h.Count = 1;
    h.entry(1).time = static_cast<std::uint16_t>(c.departure);
    h.entry(1).used = true;
    const RunWindow w{c.lead, c.after};
    tTrwajaKursy t;
    // TrwajacyKurs and NajblizszyKurs answer with a 1-based entry number and IleTrwajacychKursow
    // with a count, 0 meaning none.
    EXPECT_EQ(TrwajacyKurs(h, c.now, w), c.running ? 1 : 0);
    EXPECT_EQ(IleTrwajacychKursow(h, c.now, w, t), c.running ? 1 : 0);
    EXPECT_EQ(NajblizszyKurs(h, c.now, w), c.next ? 1 : 0);

    h.entry(1).used = false;  // an entry that does not go is neither running nor next
    EXPECT_EQ(TrwajacyKurs(h, c.now, w), 0);
    EXPECT_EQ(IleTrwajacychKursow(h, c.now, w, t), 0);
    EXPECT_EQ(NajblizszyKurs(h, c.now, w), 0);
  }
}

// Entries keep the given order, unsorted, and all go.
sHarmonogram scheduleAt(std::initializer_list<int> minutes) {
  sHarmonogram h{};
  for (int m : minutes) {
    sRelacjaHarmonogram& e = h.Harmo[h.Count++];
    e.time = static_cast<std::uint16_t>(m);
    e.used = true;
  }
  return h;
}

TEST(RunningAndNext, CountsEveryRunningEntryKeepsSixteen) {
  sHarmonogram h = scheduleAt({470, 475, 480, 485, 600});
  h.entry(2).used = false;
  tTrwajaKursy t;
  // Filling with 77 shows that indexes beyond the count are cleared to 0.
  t.harmo.fill(77);
  EXPECT_EQ(IleTrwajacychKursow(h, 478, {}, t), 3);
  EXPECT_EQ(t.count, 3);
  EXPECT_EQ(t.harmo[0], 1);
  EXPECT_EQ(t.harmo[1], 3);
  EXPECT_EQ(t.harmo[2], 4);
  EXPECT_EQ(t.harmo[3], 0);
  EXPECT_EQ(TrwajacyKurs(h, 478, {}), 1);
  // Entry 2 is skipped as not going, entries 1, 3 and 4 are running at 07:58, and the first entry
  // still ahead of its window is 5.
  EXPECT_EQ(NajblizszyKurs(h, 478, {}), 5);

  sHarmonogram many{};
  for (int i = 0; i < 20; ++i) {
    many.Harmo[static_cast<std::size_t>(i)].time = 480;
    many.Harmo[static_cast<std::size_t>(i)].used = true;
  }
  many.Count = 20;
  // The count covers all 20 running entries, yet only the first TrwajaMax indexes are kept.
  EXPECT_EQ(IleTrwajacychKursow(many, 480, {}, t), 20);
  EXPECT_EQ(t.count, 20);
  for (int i = 0; i < TrwajaMax; ++i) EXPECT_EQ(t.harmo[static_cast<std::size_t>(i)], i + 1);

  sHarmonogram damaged = scheduleAt({480});
  damaged.Count = 250;  // a schedule replaced from outside: only HarmoMax entries exist
  // Only HarmoMax entries are read whatever the count says, so just the one at 08:00 counts.
  EXPECT_EQ(IleTrwajacychKursow(damaged, 480, {}, t), 1);
}

// Bay 1 has runs at 08:00 and 08:05: at 07:55 both run and the second is next, at 08:11 only the
// second still runs, and at 08:16 neither does.
TEST_F(SchedulesTest, TodayFollowsTheClockThroughDaysAndMinutes) {
  addRun(8, 0, 1);
  const int second = addRun(8, 5, 1);
  // The second run also departs the next day, from bay 2, and on 31 December 2020.
  const DayCell next = dayCell(Y, M, D + 1).value();
  tt->slot(second).rok[next.year][next.day] = 2;
  const DayCell last = dayCell(2020, 12, 31).value();
  tt->slot(second).rok[last.year][last.day] = 2;

  ManualClock clock{fromCivil(Y, M, D, 7, 45)};
  auto today = std::make_unique<TodaySchedules>();
  // KreujDzisiejszeKursy rebuilds every bay's schedule for the clock's current date.
  today->KreujDzisiejszeKursy(*tt, clock);
  ASSERT_EQ(today->slot(1)->Count, 2);

  struct Step {
    int minute;
    int running, count, next;
  };
  for (const Step s : {Step{7 * 60 + 45, 0, 0, 1}, Step{7 * 60 + 50, 1, 1, 1}, Step{7 * 60 + 55, 1, 2, 2},
                       Step{8 * 60 + 10, 1, 2, 0}, Step{8 * 60 + 11, 2, 1, 0}, Step{8 * 60 + 16, 0, 0, 0}}) {
    clock.set(fromCivil(Y, M, D, s.minute / 60, s.minute % 60));
    const int now = clock.civilNow().minuteOfDay();
    SCOPED_TRACE(now);
    EXPECT_EQ(today->TrwajacyKurs(1, now, {}), s.running);
    EXPECT_EQ(today->IleTrwajacychKursow(1, now, {}), s.count);
    EXPECT_EQ(today->TrwajaKursy.count, s.count);
    EXPECT_EQ(today->NajblizszyKurs(1, now, {}), s.next);
  }

  // A day later the first run no longer goes and the second leaves from bay 2.
  clock.advance(std::chrono::hours{24});
  today->KreujDzisiejszeKursy(*tt, clock);
  EXPECT_EQ(today->slot(1)->Count, 0);
  ASSERT_EQ(today->slot(2)->Count, 1);
  EXPECT_EQ(today->slot(2)->entry(1).RozkladPos, second);

  clock.set(fromCivil(2020, 12, 31, 23, 59));
  today->KreujDzisiejszeKursy(*tt, clock);
  EXPECT_EQ(today->slot(2)->Count, 1);
  // 31 December 2020 is the last day the tables hold, so one minute later every bay empties.
  clock.advance(std::chrono::minutes{1});  // 2021: beyond the tables
  today->KreujDzisiejszeKursy(*tt, clock);
  for (int bay = 1; bay <= PeronSlots; ++bay) EXPECT_EQ(today->slot(bay)->Count, 0) << bay;
}

TEST_F(SchedulesTest, SlotsBeyondTheBaysStayEmptyAndUnknownBaysAnswerZero) {
  addRun(8, 0, 9);
  auto today = std::make_unique<TodaySchedules>();
  today->rebuild(*tt, Y, M, D);
  // Slots 1 to 11 exist even without runs; bays outside them give a null slot and every query
  // answers 0.
  EXPECT_EQ(today->slot(9)->Count, 1);
  EXPECT_EQ(today->slot(10)->Count, 0);
  EXPECT_EQ(today->slot(11)->Count, 0);
  EXPECT_EQ(today->slot(0), nullptr);
  EXPECT_EQ(today->slot(12), nullptr);
  EXPECT_EQ(today->TrwajacyKurs(12, 480, {}), 0);
  EXPECT_EQ(today->IleTrwajacychKursow(0, 480, {}), 0);
  EXPECT_EQ(today->NajblizszyKurs(-3, 0, {}), 0);

  // A rebuild from no runs clears the slots it filled before.
  tt->relacjacount = 0;  // an empty timetable is valid
  today->rebuild(*tt, Y, M, D);
  EXPECT_EQ(today->slot(9)->Count, 0);
}

}  // namespace
}  // namespace pelorin
