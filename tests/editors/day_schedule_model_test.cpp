// The day-schedule window's edits on its copy and how the result reaches the bay's schedule.

#include "editors/day_schedule_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace pelorin {
namespace {

// A schedule of runs (timetable position, departure), in the given order.
std::unique_ptr<sHarmonogram> schedule(std::initializer_list<std::pair<int, int>> runs) {
  auto h = std::make_unique<sHarmonogram>();
  for (const auto& [pos, time] : runs) {
    sRelacjaHarmonogram& e = h->Harmo[h->Count++];
    e.RozkladPos = pos;
    e.time = static_cast<std::uint16_t>(time);
    e.used = true;
    e.playsound = e.playsoundbefore = true;
    e.cel.setUtf8("Cel " + std::to_string(pos));
  }
  return h;
}

std::vector<int> positions(const sHarmonogram& h) {
  std::vector<int> out;
  for (int i = 1; i <= h.count(); ++i) out.push_back(h.entry(i).RozkladPos);
  return out;
}

TEST(DayScheduleModel, RowsAndTypes) {
  auto h = schedule({{7, 425}});
  h->Harmo[0].typ = 4;
  EXPECT_EQ(DayScheduleCells(*h, 1),
            (std::vector<std::string>{"1", "T", " 7:05", "Cel 7", "", "", "Kom. miejska"}));
  h->Harmo[0].typ = 9;
  h->Harmo[0].used = false;
  EXPECT_EQ(DayScheduleCells(*h, 1)[hcKurs], "N");
  EXPECT_EQ(DayScheduleCells(*h, 1)[hcTyp], "");
  EXPECT_FALSE(DayScheduleTypeOf(9).has_value());
  EXPECT_EQ(DayScheduleTypeOf(1)->colour, 0xA04000u);
}

// What a screen reader says for a row: whether the run goes today in words, the departure without
// its aligning blank, the rest as shown.
TEST(DayScheduleModel, CellsInWords) {
  auto h = schedule({{7, 425}, {8, 1439}});
  h->Harmo[1].used = false;
  EXPECT_EQ(DayScheduleCellWords(*h, 1, hcKurs), "kursuje");
  EXPECT_EQ(DayScheduleCellWords(*h, 1, hcOdjazd), "7:05");
  EXPECT_EQ(DayScheduleCellWords(*h, 1, hcCel), "Cel 7");
  EXPECT_EQ(DayScheduleCellWords(*h, 2, hcKurs), "nie kursuje");
  EXPECT_EQ(DayScheduleCellWords(*h, 2, hcOdjazd), "23:59");
  EXPECT_EQ(DepartureWords(5), "0:05");
}

TEST(DayScheduleModel, PickerStaysWithinTheDay) {
  struct Case {
    int time;
    std::size_t count;
    std::string first, last;
  };
  const Case cases[] = {{425, 21, " 6:55", " 7:15"}, {3, 14, " 0:00", " 0:13"}, {1437, 13, "23:47", "23:59"}};
  for (const Case& c : cases) {
    const auto m = PickerMinutes(c.time);
    ASSERT_EQ(m.size(), c.count) << c.time;
    EXPECT_EQ(FormatDeparture(m.front()), c.first);
    EXPECT_EQ(FormatDeparture(m.back()), c.last);
  }
}

TEST(DayScheduleModel, MovedRunIsResortedAndFollowed) {
  auto h = schedule({{1, 416}, {2, 420}, {3, 424}, {4, 425}});
  // 7:05 to 6:55: above the runs of 6:56 .. 7:04; the selection follows it to row 1.
  EXPECT_EQ(MoveDeparture(*h, 4, 415), 1);
  EXPECT_EQ(positions(*h), (std::vector<int>{4, 1, 2, 3}));
  // Two runs moved to the same minute keep their previous order.
  EXPECT_EQ(MoveDeparture(*h, 4, 430), 4);  // run 3
  EXPECT_EQ(MoveDeparture(*h, 2, 430), 3);  // run 1, before run 3 as it was
  EXPECT_EQ(positions(*h), (std::vector<int>{4, 2, 1, 3}));
  // Nothing outside the day or the list.
  EXPECT_EQ(MoveDeparture(*h, 1, 1440), 0);
  EXPECT_EQ(MoveDeparture(*h, 5, 100), 0);
  EXPECT_FALSE(ToggleGoesToday(*h, 0));
}

TEST(DayScheduleModel, AppliedByTimetablePositionOnTheScheduleAsItStands) {
  TodaySchedules schedules;
  *schedules.slot(3) = *schedule({{10, 480}, {11, 500}, {12, 520}});
  const auto given = std::make_unique<sHarmonogram>(*schedules.slot(3));
  auto edited = std::make_unique<sHarmonogram>(*given);
  ASSERT_TRUE(ToggleGoesToday(*edited, 1));      // run 10 called off
  ASSERT_EQ(MoveDeparture(*edited, 3, 470), 1);  // run 12 to 7:50, first now

  // Meanwhile the play list queued run 11 and cleared its flags.
  schedules.slot(3)->Harmo[1].playsound = schedules.slot(3)->Harmo[1].playsoundbefore = false;

  EXPECT_EQ(StoreDaySchedule(schedules, 3, schedules.generation(), *given, *edited),
            DayScheduleStore::Applied);
  const sHarmonogram& now = *schedules.slot(3);
  EXPECT_EQ(positions(now), (std::vector<int>{12, 10, 11}));
  EXPECT_EQ(now.entry(1).time, 470);
  EXPECT_FALSE(now.entry(2).used);
  EXPECT_FALSE(now.entry(3).playsound);  // stays cleared
  EXPECT_FALSE(now.entry(3).playsoundbefore);
  EXPECT_TRUE(now.entry(1).playsound);
}

TEST(DayScheduleModel, RepeatedPositionsNeverChangeAnotherRun) {
  // A schedule sent by the remote console: two runs carry no timetable position.
  const auto given = schedule({{0, 480}, {0, 500}, {7, 520}});
  auto edited = std::make_unique<sHarmonogram>(*given);
  ASSERT_EQ(MoveDeparture(*edited, 2, 490), 2);  // the 8:20 run to 8:10
  ASSERT_TRUE(ToggleGoesToday(*edited, 2));

  // Unchanged meanwhile: stored as the operator left it.
  auto current = std::make_unique<sHarmonogram>(*given);
  ApplyDayScheduleEdits(*given, *edited, *current);
  EXPECT_EQ(std::memcmp(current.get(), edited.get(), sizeof *current), 0);

  // Changed meanwhile (the play list cleared a flag): the run of 8:00 is not taken for it.
  current = std::make_unique<sHarmonogram>(*given);
  current->Harmo[2].playsound = false;
  ApplyDayScheduleEdits(*given, *edited, *current);
  EXPECT_EQ(current->entry(1).time, 480);
  EXPECT_TRUE(current->entry(1).used);
  EXPECT_EQ(current->entry(2).time, 500);
  EXPECT_FALSE(current->entry(3).playsound);
}

TEST(DayScheduleModel, CancelOrRebuildMeanwhileStoresNothing) {
  TodaySchedules schedules;
  *schedules.slot(2) = *schedule({{5, 600}, {6, 500}});  // not sorted: left exactly as it is
  const auto given = std::make_unique<sHarmonogram>(*schedules.slot(2));
  auto edited = std::make_unique<sHarmonogram>(*given);
  ToggleGoesToday(*edited, 1);

  EXPECT_EQ(StoreDaySchedule(schedules, 2, schedules.generation(), *given, std::nullopt),
            DayScheduleStore::Kept);
  EXPECT_EQ(positions(*schedules.slot(2)), (std::vector<int>{5, 6}));

  const auto generation = schedules.generation();
  auto rozklad = std::make_unique<sRozklad>();
  schedules.rebuild(*rozklad, 2016, 5, 10);
  EXPECT_EQ(StoreDaySchedule(schedules, 2, generation, *given, *edited), DayScheduleStore::RebuiltMeanwhile);
  EXPECT_EQ(schedules.slot(2)->Count, 0);
  EXPECT_EQ(RebuiltMeanwhileText(),
            "Dzisiejsza tabliczka została w międzyczasie utworzona na nowo. Zmiany nie zostały zastosowane.");
}

}  // namespace
}  // namespace pelorin
