/*
 * Implements the day-schedule window's rules apart from its widgets: the text of each cell and
 * what a screen reader says for it, the minutes the departure picker offers, the operator's two
 * edits on the window's copy, and how that copy is merged back into a bay's schedule.
 * ToggleGoesToday flips a run, and MoveDeparture sets a departure and re-sorts through
 * SortTracking, which reports where the moved row went. StoreDaySchedule compares the schedules'
 * generation before ApplyDayScheduleEdits merges by timetable position. Entries are 1-based
 * throughout.
 */
#include "editors/day_schedule_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace pelorin {

std::string FormatDeparture(int minutes) {
  std::array<char, 32> buf{};
  // Minute 425 gives hour 7 and minute 5, printed " 7:05"; the hour is padded to two columns so
  // departures line up in the grid.
  std::snprintf(buf.data(), buf.size(), "%2d:%2.2d", minutes / 60, minutes % 60);
  return buf.data();
}

std::string DepartureWords(int minutes) {
  std::string text = FormatDeparture(minutes);
  // Drops the padding blank of a one-digit hour, so " 7:05" becomes "7:05"; a two-digit hour such
  // as "23:59" is left as it is.
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

std::optional<DayScheduleType> DayScheduleTypeOf(int typ) {
  static constexpr std::array<DayScheduleType, RunTypeCount> types{{{"Normalny", 0x000000},
                                                                    {"Przyspieszony", 0xA04000},
                                                                    {"Pospieszny", 0x0040E0},
                                                                    {"Ekspres", 0x0000F0},
                                                                    {"Kom. miejska", 0x004000}}};
  // A code outside 0..RunTypeCount-1 gives nothing, so the type cell stays empty instead of the
  // table being read out of range.
  if (typ < 0 || typ >= RunTypeCount) return std::nullopt;
  return types[static_cast<std::size_t>(typ)];
}

const std::vector<std::string>& DayScheduleHeader() {
  static const std::vector<std::string> header{"lp",        "Kurs",      "Odjazd", "Cel",
                                               "Przez (1)", "Przez (2)", "Typ"};
  return header;
}

std::vector<std::string> DayScheduleCells(const sHarmonogram& h, int i) {
  const sRelacjaHarmonogram& e = h.entry(i);
  const auto type = DayScheduleTypeOf(e.typ);
  // The cells follow the DayScheduleColumn order; the lp cell is the 1-based row number itself,
  // not a stored field.
  return {std::to_string(i),
          e.used ? "T" : "N",
          FormatDeparture(e.time),
          e.cel.utf8(),
          e.przez1.utf8(),
          e.przez2.utf8(),
          type ? std::string(type->name) : std::string()};
}

std::string DayScheduleCellWords(const sHarmonogram& h, int i, int column) {
  // The run and departure columns get their spoken forms before the range check; every other valid
  // column reuses the displayed cell, and a column out of range gives an empty text.
  if (column == hcKurs) return h.entry(i).used ? "kursuje" : "nie kursuje";
  if (column == hcOdjazd) return DepartureWords(h.entry(i).time);
  if (column < 0 || column >= DayScheduleColumns) return {};
  return DayScheduleCells(h, i)[static_cast<std::size_t>(column)];
}

int SortTracking(sHarmonogram& h, int tracked) {
  const int n = h.count();
  std::vector<int> order(static_cast<std::size_t>(n));
  // Sorts row numbers 1..n rather than the entries, so the new place of `tracked` can be read off
  // afterwards; stable_sort keeps equal departures in their previous order.
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(),
                   [&h](int a, int b) { return h.entry(a).time < h.entry(b).time; });
  std::vector<sRelacjaHarmonogram> sorted;
  sorted.reserve(order.size());
  int moved = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    sorted.push_back(h.entry(order[k]));
    // Times 600, 420, 500 with tracked 1 give the order 2, 3, 1, so the tracked entry lands on row
    // 3; tracked 0 matches nothing and 0 is returned.
    if (order[k] == tracked) moved = static_cast<int>(k) + 1;
  }
  // The entries are written back only after every read through entry() is finished, so no entry is
  // read after being overwritten.
  std::copy(sorted.begin(), sorted.end(), h.Harmo.begin());
  return moved;
}

std::vector<int> PickerMinutes(int time) {
  std::vector<int> out;
  // Time 5 gives 0..15, because minutes before midnight are dropped; time 720 gives 710..730. That
  // is at most 21 choices, the current minute included.
  for (int m = time - 10; m <= time + 10; ++m)
    if (m >= 0 && m < 24 * 60) out.push_back(m);
  return out;
}

bool ToggleGoesToday(sHarmonogram& h, int row) {
  if (row < 1 || row > h.count()) return false;
  h.entry(row).used = !h.entry(row).used;
  return true;
}

int MoveDeparture(sHarmonogram& h, int row, int minutes) {
  // A row or minute out of range changes nothing and returns 0, which the caller takes as no row;
  // a minute below 1440 always fits the 16-bit field.
  if (row < 1 || row > h.count() || minutes < 0 || minutes >= 24 * 60) return 0;
  h.entry(row).time = static_cast<std::uint16_t>(minutes);
  return SortTracking(h, row);
}

void ApplyDayScheduleEdits(const sHarmonogram& given, const sHarmonogram& edited, sHarmonogram& current) {
  // Nothing happened to the bay's schedule meanwhile: it becomes the copy exactly as the operator
  // saw it, runs of equal departure in the order shown.
  if (std::memcmp(&given, &current, sizeof given) == 0) {
    current = edited;
    return;
  }
  // The entry made from timetable position `pos`; none when the position is not there once
  // (a schedule sent by the remote console may repeat positions): a run that cannot be told
  // apart is left alone rather than another run changed in its place.
  auto find = [](auto& h, std::int32_t pos) {
    // The pointer type follows the constness of `h`, so the same lambda finds entries in the const
    // `given` and in the writable `current`.
    decltype(&h.entry(1)) hit = nullptr;
    for (int i = 1; i <= h.count(); ++i) {
      if (h.entry(i).RozkladPos != pos) continue;
      if (hit) return decltype(hit){};
      hit = &h.entry(i);
    }
    return hit;
  };
  for (int i = 1; i <= edited.count(); ++i) {
    const sRelacjaHarmonogram& e = edited.entry(i);
    const sRelacjaHarmonogram* before = find(given, e.RozkladPos);
    // Only runs the operator changed, compared with what the window opened with, are carried over;
    // every other run keeps what `current` holds now.
    if (!before || (before->used == e.used && before->time == e.time)) continue;
    sRelacjaHarmonogram* now = find(current, e.RozkladPos);
    if (!now) continue;
    // Each field is copied only when that field changed, so a moved departure does not undo a
    // change that was made meanwhile to whether the run goes, and the other way round.
    if (before->used != e.used) now->used = e.used;
    if (before->time != e.time) now->time = e.time;
  }
  // A moved departure can break the order; 0 tracks no row.
  SortTracking(current, 0);
}

DayScheduleStore StoreDaySchedule(TodaySchedules& schedules, int nrLED, std::uint64_t generationAtOpen,
                                  const sHarmonogram& given, const std::optional<sHarmonogram>& edited) {
  sHarmonogram* slot = schedules.slot(nrLED);
  // No edited copy means the operator cancelled; a slot that the schedules do not give is also
  // reported as Kept.
  if (!edited || !slot) return DayScheduleStore::Kept;
  // A changed generation means the slot now holds a rebuilt schedule, so nothing is merged and the
  // caller tells the operator.
  if (schedules.generation() != generationAtOpen) return DayScheduleStore::RebuiltMeanwhile;
  ApplyDayScheduleEdits(given, *edited, *slot);
  return DayScheduleStore::Applied;
}

std::string RebuiltMeanwhileText() {
  return "Dzisiejsza tabliczka została w międzyczasie utworzona na nowo. Zmiany nie zostały zastosowane.";
}

}  // namespace pelorin
