#pragma once
// The run editor's day grid without the widgets: one row per day of the shown year under a row
// per month, the day's tags and the row colours that follow from them, and the manual overrides
// the operator sets by double-clicking a day. The rows are remade from the run after every day
// rule pass, so what the grid shows is always what the run's per-day tables say.
//
// Texts are UTF-8. Colours are 0x00BBGGRR (red in the low byte), as the tables give them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace pelorin {

// Text and background colour of a row.
struct sColor {
  std::int32_t Pen = 0;
  std::int32_t Brush = 0;
  friend bool operator==(const sColor&, const sColor&) = default;
};

// Channel-wise colour arithmetic, each channel capped to 0..255; the top byte is 0.
[[nodiscard]] std::int32_t AddingColor(std::int32_t colA, std::int32_t ColB);
[[nodiscard]] std::int32_t upColor(std::int32_t col, int up);
[[nodiscard]] std::int32_t downColor(std::int32_t col, int down);

// The colour pair of a tag letter: addcolorF knows only F, A, B, C, D, addcolor only S, P, N, W,
// M, R; any other letter gives pen 0 and brush 0.
[[nodiscard]] sColor addcolorF(char letter);
[[nodiscard]] sColor addcolor(char letter);

// The row colours of a tag string; a string without tags (a month row) gives 0 and 0.
[[nodiscard]] sColor HowColor(std::string_view str);
// The shown text of a tag string: every "#" is dropped with the letter after it.
[[nodiscard]] std::string EliminateChars(std::string_view str);

// Columns of the grid.
enum DayGridColumn : int { colLp = 0, colD, colM, colDzien, colStano, colKurs, colInfo, DayGridColumns };

// The header row, written once.
[[nodiscard]] const std::array<std::string, DayGridColumns>& DayGridHeader();
// A header as a screen reader says it: without the blanks that place it.
[[nodiscard]] std::string DayGridHeaderWords(int column);

// One row below the header: a month row (day 0, only the caption in column 6) or a day row.
struct DayGridRow {
  int day = 0;    // day of the year 1..366; 0 on a month row
  int month = 0;  // 1..12
  std::array<std::string, DayGridColumns> cells;
  [[nodiscard]] bool isMonth() const { return day == 0; }
};

// The text a cell of `row` shows: a month row's bar caption in its first cell (the row is drawn
// as one bar from there), nothing in the run cell (a circle or the background), the tag cell's
// text without its tags, the other cells as they are.
[[nodiscard]] std::string DayGridShownText(const DayGridRow& row, int column);
// What a screen reader says for a cell of `row`: the words the grid shows, never its tags. A
// month row is its month's name in the cell its bar starts at; a weekday is its whole name; the
// run cell says whether the run goes ("kursuje", "nie kursuje"); the tag cell its shown text.
[[nodiscard]] std::string DayGridCellWords(const DayGridRow& row, int column);

// Runs the day rule for year `rok` (2014..2020) on the run departing from bay `peron` (the bay
// box, 1..9) and returns the grid rows: 12 month rows and one row per day of the year. An empty
// list, changing nothing, for a year or bay out of range.
[[nodiscard]] std::vector<DayGridRow> BuildDayGrid(srelacja& r, int rok, int peron);

// What a double-click on a cell of the grid does.
enum class OverrideResult {
  Changed,  // the day became a manual day; rebuild the grid
  Nothing,  // an empty cell (a month row): nothing happens
  Hint,     // a column that cannot be edited: show DayGridHintText()
};

// The manual override of a double-click on `column` of `row`, in year `rok`, with the bay box at
// `peron` (1..9). The run cell turns a going day into a manual non-going day and any other day
// into a manual going day on `peron`; the bay cell steps the day's manual bay 1..9, 1 (bays 10
// and 11 show on no board, so stepping never reaches them; a stored 10 or 11 steps on to 1).
OverrideResult ApplyOverride(srelacja& r, int rok, const DayGridRow& row, int column, int peron);

[[nodiscard]] const std::string& DayGridHintText();

}  // namespace pelorin
