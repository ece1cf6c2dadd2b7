// The run editor's rules: run code, save rule, departure fields, focus cycle, manual changes.

#include "editors/run_editor_model.h"

#include <gtest/gtest.h>

#include <memory>

namespace pelorin {
namespace {

// Each expected code is three characters of the destination, then "P", the bay number and three
// characters of the type's label. For example, "Kraków" at bay 2 with type 0 gives "KraP2nor". A
// destination shorter than three characters gives no code.
TEST(RunEditorModel, RunCode) {
  struct Case {
    std::string destination;
    int bay;
    int typ;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"Kraków", 2, 0, "KraP2nor"}, {"Łódź Kaliska", 9, 4, "ŁódP9kom"},  // characters, not bytes
      {"Zak", 1, 3, "ZakP1eks"},    {"Ab", 1, 0, std::nullopt},          // too short: a typed code stays
      {"", 1, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeNameKurs(c.destination, c.bay, RunTypeLabel(c.typ)), c.code) << c.destination;
}

// Saving is allowed only when the first argument is false and both boxes hold real items.
// NoHourItem or NoMinuteItem, the "-" entries, refuse it.
TEST(RunEditorModel, SaveRuleAndDeparture) {
  EXPECT_TRUE(TestEditEnd(false, 7, 5));
  EXPECT_FALSE(TestEditEnd(true, 7, 5));
  EXPECT_FALSE(TestEditEnd(false, NoHourItem, 5));
  EXPECT_FALSE(TestEditEnd(false, 7, NoMinuteItem));

  struct Case {
    int hour, minute;
    std::uint16_t time, before, after;
  };
  // The time is hour*60+minute, with a window of ten minutes on each side kept inside 0..1439. So
  // 23:55 gives 1435, 1425 and 1439, and 0:04 gives 4, 0 and 14.
  const Case cases[] = {{23, 55, 1435, 1425, 1439}, {0, 4, 4, 0, 14}, {12, 0, 720, 710, 730}};
  for (const Case& c : cases) {
    const DepartureFields f = DepartureOf(c.hour, c.minute);
    EXPECT_EQ(f.time, c.time);
    EXPECT_EQ(f.timebefore, c.before);
    EXPECT_EQ(f.timeafter, c.after);
  }
  // Old files hold departures past midnight: they show "-", so they cannot be saved unchanged.
  EXPECT_EQ(ItemsOf(605).hour, 10);
  // 605 is 10*60+5, so the boxes show 10 and 5.
  EXPECT_EQ(ItemsOf(605).minute, 5);
  // 1440 is the first minute past 23:59, so neither 1440 nor 1500 has an hour or minute item.
  for (std::uint16_t t : {1440, 1500}) {
    EXPECT_EQ(ItemsOf(t).hour, NoHourItem);
    EXPECT_EQ(ItemsOf(t).minute, NoMinuteItem);
  }
}

TEST(RunEditorModel, FocusCycleAndYears) {
  EXPECT_EQ(NextTabPosition(-1), aCHour);
  EXPECT_EQ(NextTabPosition(aTsKursy), aEKurs);
  EXPECT_EQ(NextTabPosition(abtnAnuluj), abtnZapisz);
  EXPECT_EQ(NextTabPosition(abtnZapisz), aCHour);
  // Years below 2014 or above 2020 are pulled to the nearer end of that span.
  EXPECT_EQ(ClampRokYear(2009), 2014);
  EXPECT_EQ(ClampRokYear(2017), 2017);
  EXPECT_EQ(ClampRokYear(2026), 2020);
}

TEST(RunEditorModel, ManualChangesOfOneYear) {
  // Year index 2 counts for 2016 and index 3 for 2017, so the count follows the year minus 2014.
  // Day index 365 is the 366th day of leap 2016, and 2030 counts 0.
  auto r = std::make_unique<srelacja>();
  for (int d : {0, 59, 365})
    r->rok_user_bool[2][static_cast<std::size_t>(d)] = true, r->rok_user[2][static_cast<std::size_t>(d)] = 5;
  r->rok_user_bool[3][10] = true, r->rok_user[3][10] = 7;
  EXPECT_EQ(CountManualDays(*r, 2016), 3);
  EXPECT_EQ(CountManualDays(*r, 2017), 1);
  EXPECT_EQ(CountManualDays(*r, 2030), 0);
  // Clearing drops both the flags and the values of 2016 only.
  ClearManualDays(*r, 2016);
  EXPECT_EQ(CountManualDays(*r, 2016), 0);
  EXPECT_EQ(r->rok_user[2][59], 0);
  EXPECT_EQ(r->rok_user[3][10], 7);  // another year keeps its own
  EXPECT_EQ(
      RemoveManualChangesQuestion(3, 2016),
      "Czy chcesz usunąć wprowadzone 3 ręcznie zmiany w kursach autobusu?\r\nUsunę tylko dane z bieżąco "
      "obrabianego 2016 roku. Potem ponownie będziesz musisiał/a wprowadzić je wszystkie na nowo.");
}

}  // namespace
}  // namespace pelorin
