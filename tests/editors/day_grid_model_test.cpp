// The day grid's rows, tags, colours and manual overrides.

#include "editors/day_grid_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "editors/run_editor_model.h"

namespace pelorin {
namespace {

// Sets only the Monday-to-Friday flags, so a weekday that is not a holiday or break day shows "Y"
// in the run cell and a weekend day shows "N".
std::unique_ptr<srelacja> weekdayRun() {
  auto r = std::make_unique<srelacja>();
  r->cbPon = r->cbWt = r->cbSr = r->cbCz = r->cbPt = true;
  return r;
}

// Matches a day row by its month and by the day number as written in the D cell, skipping month
// rows. Throwing here makes a missing day fail the test instead of returning a wrong row.
const DayGridRow& dayRow(const std::vector<DayGridRow>& rows, int month, int day) {
  for (const auto& row : rows)
    if (!row.isMonth() && row.month == month && row.cells[colD] == std::to_string(day)) return row;
  throw std::runtime_error("no such day");
}

// 2016 has 366 days and 12 month rows, which gives 378 rows, plus the header for 379. 2015 has 365
// + 12 + 1 = 378.
TEST(DayGridModel, RowsPerYearAndLeapDay) {
  auto r = weekdayRun();
  const auto leap = BuildDayGrid(*r, 2016, 1);
  EXPECT_EQ(leap.size() + 1, 379u);  // with the header row
  // February 29 is the 31 + 29 = 60th day of 2016.
  EXPECT_EQ(dayRow(leap, 2, 29).cells[colLp], "60");
  EXPECT_EQ(BuildDayGrid(*r, 2015, 1).size() + 1, 378u);
  EXPECT_EQ(leap.front().cells[colInfo], "----- Styczeń -----");
  EXPECT_TRUE(leap.front().cells[colLp].empty());
  EXPECT_EQ(DayGridHeader()[colInfo], std::string(27, ' ') + "Informacja");
  // Out of the tables' years: nothing, and no cell is written.
  EXPECT_TRUE(BuildDayGrid(*r, 2021, 1).empty());
}

// Each tag is '#', a letter, then its text. The shown text drops the '#' and the letter, so
// "#FFerie zimowe#B B#C C" becomes "Ferie zimowe B C" and "#P" becomes empty. Every day that is
// not manual shows the bay box's 4.
TEST(DayGridModel, TagsShownTextsAndColours) {
  auto r = weekdayRun();
  const auto rows2015 = BuildDayGrid(*r, 2015, 4);
  const auto rows2016 = BuildDayGrid(*r, 2016, 4);
  struct Case {
    const std::vector<DayGridRow>* rows;
    int month, day;
    std::string tags, shown, weekday, bay, kurs;
  };
  const Case cases[] = {
      {&rows2016, 1, 12, "#P", "", "Wt", "4", "Y"},
      {&rows2016, 1, 16, "#SSobota", "Sobota", "So", "4", "N"},
      {&rows2016, 1, 17, "#NNiedziela", "Niedziela", "N", "4", "N"},
      {&rows2015, 2, 2, "#FFerie zimowe#B B#C C", "Ferie zimowe B C", "Pn", "4", "N"},
      {&rows2015, 8, 3, "#FWakacje", "Wakacje", "Pn", "4", "N"},
      {&rows2016, 3, 24, "#FWiosenna przerwa świąteczna", "Wiosenna przerwa świąteczna", "Cz", "4", "N"},
      // Easter Monday inside the spring break: only the holiday.
      {&rows2016, 3, 28, "#WŚmigus-dyngus", "Śmigus-dyngus", "Pn", "4", "N"},
  };
  for (const Case& c : cases) {
    const DayGridRow& row = dayRow(*c.rows, c.month, c.day);
    SCOPED_TRACE(c.tags);
    EXPECT_EQ(row.cells[colInfo], c.tags);
    EXPECT_EQ(EliminateChars(row.cells[colInfo]), c.shown);
    EXPECT_EQ(row.cells[colDzien], c.weekday);
    EXPECT_EQ(row.cells[colStano], c.bay);
    EXPECT_EQ(row.cells[colKurs], c.kurs);
  }
}

// What the grid shows and what a screen reader says for it: words, never the tags, the "Y"/"N"
// of the run cell or the blanks that place a text.
TEST(DayGridModel, CellsAndHeadersInWords) {
  auto r = weekdayRun();
  const auto rows2015 = BuildDayGrid(*r, 2015, 4);
  auto rows2016 = BuildDayGrid(*r, 2016, 4);
  // Flipping the run cell makes the going Wednesday (13th) a non-going manual day and the
  // non-going Saturday (16th) a going one.
  ASSERT_EQ(ApplyOverride(*r, 2016, dayRow(rows2016, 1, 13), colKurs, 4), OverrideResult::Changed);
  ASSERT_EQ(ApplyOverride(*r, 2016, dayRow(rows2016, 1, 16), colKurs, 4), OverrideResult::Changed);
  // Rows are a snapshot of the run, so they are rebuilt to see the overrides.
  rows2016 = BuildDayGrid(*r, 2016, 4);
  // The first row is January's month row, not a day.
  const DayGridRow& january = rows2016.front();
  struct Case {
    const DayGridRow* row;
    int column;
    std::string shown, words;
  };
  const Case cases[] = {
      {&january, colLp, "----- Styczeń -----", "Styczeń"},
      {&january, colInfo, "", ""},
      {&january, colKurs, "", ""},
      {&dayRow(rows2016, 1, 1), colInfo, "Nowy Rok", "Nowy Rok"},
      {&dayRow(rows2016, 1, 12), colLp, "12", "12"},
      {&dayRow(rows2016, 1, 12), colDzien, "Wt", "wtorek"},
      {&dayRow(rows2016, 1, 12), colInfo, "", ""},
      {&dayRow(rows2016, 1, 12), colKurs, "", "kursuje"},
      {&dayRow(rows2016, 1, 13), colInfo, " Ręcznie", "Ręcznie"},
      {&dayRow(rows2016, 1, 13), colKurs, "", "nie kursuje"},
      {&dayRow(rows2016, 1, 16), colInfo, "Sobota Ręcznie", "Sobota Ręcznie"},
      {&dayRow(rows2016, 1, 16), colKurs, "", "kursuje"},
      {&dayRow(rows2016, 1, 17), colDzien, "N", "niedziela"},
      {&dayRow(rows2016, 1, 17), colKurs, "", "nie kursuje"},
      {&dayRow(rows2015, 2, 2), colInfo, "Ferie zimowe B C", "Ferie zimowe B C"},
  };
  // The run cell's shown text is empty while its words say "kursuje" or "nie kursuje". The 13th
  // shows " Ręcznie" because its other tag has no text, and the words drop that leading blank.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row->cells[colInfo] + " column " + std::to_string(c.column));
    EXPECT_EQ(DayGridShownText(*c.row, c.column), c.shown);
    EXPECT_EQ(DayGridCellWords(*c.row, c.column), c.words);
  }
  // Header words leave out the blanks that pad the shown header, such as the 27 before
  // "Informacja".
  const std::pair<int, std::string> headers[] = {
      {colLp, "L.p."}, {colD, "D"}, {colKurs, "Kurs"}, {colInfo, "Informacja"}};
  for (const auto& [column, words] : headers) EXPECT_EQ(DayGridHeaderWords(column), words);
}

// Tags are summed per channel: "#P#R" gives 0xE0E0E0 + 0x003000, whose green 0xE0 + 0x30 = 0x110
// is capped at 0xFF, giving 0xE0FFE0. A month row yields zero.
TEST(DayGridModel, RowColours) {
  struct Case {
    std::string tags;
    sColor colour;
  };
  const Case cases[] = {
      {"#P", {0x202020, 0xE0E0E0}},
      {"#SSobota", {0x000000, 0xD0D0D0}},
      {"#NNiedziela", {0x0000A0, 0xD0D0E8}},
      {"#WNowy Rok", {0x0040B0, 0xE0E8F0}},
      {"#P#R Ręcznie", {0x202020, 0xE0FFE0}},  // P's brush plus R's, green capped
      {"#FWakacje", {0x202000, 0xC0C0A0}},
      // F, A and C summed per channel; the brush's blue reaches the cap.
      {"#FFerie zimowe#A A#C C", {0x404000, 0xFFE0C0}},
      {"#FFerie zimowe#B B#C C#R Ręcznie", {0x404000, 0xE0FFE0}},
      {"----- Maj -----", {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(HowColor(c.tags), c.colour) << c.tags;
  EXPECT_EQ(EliminateChars("#SSobota#R Ręcznie"), "Sobota Ręcznie");
  // With a step of 48 (0x30) per channel, 0x50 goes down to 0x20 or up to 0x80.
  EXPECT_EQ(downColor(0x505050, 48), 0x202020);
  EXPECT_EQ(upColor(0x505050, 48), 0x808080);
  // Channels clamp at the top: 0xF0 and 0xE0 plus 0x30 both cap at 0xFF, while 0x10 becomes 0x40.
  EXPECT_EQ(upColor(0xF0E010, 48), 0xFFFF40);
  // Channels clamp at the bottom: 0x10 - 0x30 floors at 0x00, while 0xE0 and 0xF0 drop to 0xB0 and
  // 0xC0.
  EXPECT_EQ(downColor(0x10E0F0, 48), 0x00B0C0);
  EXPECT_EQ(addcolorF('S'), sColor{});
  EXPECT_EQ(addcolor('F'), sColor{});
}

// With no day flags, every day starts as "N". The override makes the 12th a manual going day on
// the bay passed in, here 3.
TEST(DayGridModel, RunCellTogglesAManualDay) {
  auto r = std::make_unique<srelacja>();  // no rule: no day goes
  auto rows = BuildDayGrid(*r, 2016, 3);
  DayGridRow day = dayRow(rows, 1, 12);
  ASSERT_EQ(day.cells[colKurs], "N");
  ASSERT_EQ(ApplyOverride(*r, 2016, day, colKurs, 3), OverrideResult::Changed);
  rows = BuildDayGrid(*r, 2016, 3);
  day = dayRow(rows, 1, 12);
  EXPECT_EQ(day.cells[colKurs], "Y");
  EXPECT_EQ(day.cells[colStano], "3");
  EXPECT_EQ(EliminateChars(day.cells[colInfo]), " Ręcznie");
  EXPECT_EQ(HowColor(day.cells[colInfo]).Brush, AddingColor(0xE0E0E0, 0x003000));
  // The stored entry for the day holds its bay while the run goes and 0 when it does not.
  EXPECT_EQ(r->rok[2][11], 3);
  // And back: a manual non-going day.
  ASSERT_EQ(ApplyOverride(*r, 2016, day, colKurs, 3), OverrideResult::Changed);
  rows = BuildDayGrid(*r, 2016, 3);
  EXPECT_EQ(dayRow(rows, 1, 12).cells[colKurs], "N");
  EXPECT_EQ(r->rok[2][11], 0);
  // Toggling back leaves the day manual, as a manual non-going day, rather than returning it to
  // the rules.
  EXPECT_TRUE(r->rok_user_bool[2][11]);
}

// Each double-click on the bay cell adds one to the bay, and 9 or more wraps to 1. An unset day
// starts from the box's 4 and goes to 5.
TEST(DayGridModel, BayCellStepsThroughTheBoardBays) {
  struct Case {
    int stored;  // manual bay of the day before the double-click; 0: not a manual day
    int after;
  };
  // The bay box is 4: a day without a manual bay shows 4.
  const Case cases[] = {{0, 5}, {8, 9}, {9, 1}, {10, 1}, {11, 1}};
  for (const Case& c : cases) {
    auto r = weekdayRun();
    // The comma operator sets both the manual flag and the stored bay.
    if (c.stored) r->rok_user_bool[2][11] = true, r->rok_user[2][11] = static_cast<std::uint8_t>(c.stored);
    auto rows = BuildDayGrid(*r, 2016, 4);
    // A stored 10 or 11 still shows.
    EXPECT_EQ(dayRow(rows, 1, 12).cells[colStano], std::to_string(c.stored ? c.stored : 4));
    ASSERT_EQ(ApplyOverride(*r, 2016, dayRow(rows, 1, 12), colStano, 4), OverrideResult::Changed);
    rows = BuildDayGrid(*r, 2016, 4);
    EXPECT_EQ(dayRow(rows, 1, 12).cells[colStano], std::to_string(c.after)) << c.stored;
    EXPECT_EQ(r->rok[2][11], c.after);
  }
}

// On a day row, columns other than the bay and run cells give only a hint. On a month row the bay
// and run cells do nothing, and no manual day is recorded.
TEST(DayGridModel, OtherColumnsAndMonthRowsChangeNothing) {
  auto r = weekdayRun();
  const auto rows = BuildDayGrid(*r, 2016, 2);
  for (int col : {colLp, colD, colM, colDzien, colInfo})
    EXPECT_EQ(ApplyOverride(*r, 2016, dayRow(rows, 1, 12), col, 2), OverrideResult::Hint) << col;
  for (int col : {colStano, colKurs})
    EXPECT_EQ(ApplyOverride(*r, 2016, rows.front(), col, 2), OverrideResult::Nothing);
  EXPECT_EQ(CountManualDays(*r, 2016), 0);
}

}  // namespace
}  // namespace pelorin
