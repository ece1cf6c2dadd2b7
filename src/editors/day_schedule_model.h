#pragma once
// The day-schedule window's rules without the widgets: the rows it shows, the departure picker's
// choices, the operator's two edits (call a run off or bring it back, move its departure) on the
// window's copy, and how the applied copy reaches the bay's schedule. Texts are UTF-8; colours
// 0x00BBGGRR.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "core/schedules.h"

namespace pelorin {

// "%2d:%2.2d" of a minute of the day: " 7:05", "23:59".
[[nodiscard]] std::string FormatDeparture(int minutes);
// A departure as a screen reader says it, without the aligning blank: "7:05", "23:59".
[[nodiscard]] std::string DepartureWords(int minutes);

// The type name and text colour of a run type; nothing for a code outside 0..4.
struct DayScheduleType {
  std::string_view name;
  std::uint32_t colour = 0;
};
[[nodiscard]] std::optional<DayScheduleType> DayScheduleTypeOf(int typ);

// The header and the cells of entry i (1-based) of a schedule.
enum DayScheduleColumn : int {
  hcLp = 0,
  hcKurs,
  hcOdjazd,
  hcCel,
  hcPrzez1,
  hcPrzez2,
  hcTyp,
  DayScheduleColumns
};
[[nodiscard]] const std::vector<std::string>& DayScheduleHeader();
[[nodiscard]] std::vector<std::string> DayScheduleCells(const sHarmonogram& h, int i);
// What a screen reader says for `column` of entry i: the run cell whether the run goes today
// ("kursuje", "nie kursuje"), the departure without its aligning blank, the others as shown.
[[nodiscard]] std::string DayScheduleCellWords(const sHarmonogram& h, int i, int column);

// Sorts entries 1..Count by departure, equal departures keeping their order, and returns where
// entry `tracked` (1-based; 0 for none) went, so the selection can follow a moved run.
int SortTracking(sHarmonogram& h, int tracked);

// The departures the picker offers around `time`: ten minutes either way, only those within the
// day (0:00..23:59), earliest first.
[[nodiscard]] std::vector<int> PickerMinutes(int time);

// Double-click on the "Kurs" cell of entry `row`: the run goes today or not. False for no entry.
bool ToggleGoesToday(sHarmonogram& h, int row);
// A departure picked for entry `row`: set, re-sorted; returns the entry's new row (0 for none).
int MoveDeparture(sHarmonogram& h, int row, int minutes);

// What became of the window's result.
enum class DayScheduleStore {
  Kept,             // the operator cancelled: the bay's schedule is as it was
  Applied,          // the operator's changes are in the bay's schedule
  RebuiltMeanwhile  // today's schedules were rebuilt while the window was open: nothing applied
};

// The operator's changes between `given` (what the window opened with) and `edited` (what it
// returned): for each run, by timetable position, whether it goes today and its departure. They
// are applied to `current`, the bay's schedule as it stands now, so what changed there meanwhile
// (announcement flags cleared by the play list, a schedule replaced by the remote console) stays;
// runs no longer in `current`, or whose position is there more than once, are skipped. `current`
// is re-sorted. When `current` is still exactly `given`, it simply becomes `edited`.
void ApplyDayScheduleEdits(const sHarmonogram& given, const sHarmonogram& edited, sHarmonogram& current);

// Stores the window's result in slot `nrLED` of `schedules`, unless the schedules were rebuilt
// since `generationAtOpen` (the schedules' generation when the window opened).
DayScheduleStore StoreDaySchedule(TodaySchedules& schedules, int nrLED, std::uint64_t generationAtOpen,
                                  const sHarmonogram& given, const std::optional<sHarmonogram>& edited);

[[nodiscard]] std::string RebuiltMeanwhileText();

}  // namespace pelorin
