#pragma once
// The run editor's rules without the widgets: the run code, the save-button rule, the departure
// fields, the focus cycle of the TAB key, the years the per-day tables hold and the removal of a
// year's manual changes. Texts are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace pelorin {

// Focus positions of the TAB key, one a control.
enum TabPosition : int {
  aCHour = 0,
  aCMin,
  aCPeron,
  aCTyp,
  aEZ,
  aEPrzez1,
  aEPrzez2,
  aEDo,
  aEUwagi,
  aTsKursy,
  aEKurs,
  abtnAnuluj,
  abtnZapisz,
};

// Items of the hour and minute boxes that mean "not chosen".
inline constexpr int NoHourItem = 24;
inline constexpr int NoMinuteItem = 60;

// The run-type box's items, by type code.
[[nodiscard]] std::string_view RunTypeLabel(int typ);

// The position after `tabCnt` in the focus cycle, 12 wrapping to 0 (-1 steps to 0).
[[nodiscard]] int NextTabPosition(int tabCnt);

// The years the per-day tables hold: a year outside them becomes the nearest one.
[[nodiscard]] int ClampRokYear(int year);

// The run code made of the destination, the bay (1..9) and the run type's label: the first three
// characters of each around "P" and the bay number, e.g. "KraP2nor". Nothing while the
// destination has fewer than three characters (a typed code then stays). Characters, not bytes.
[[nodiscard]] std::optional<std::string> MakeNameKurs(std::string_view destination, int bay,
                                                      std::string_view typeLabel);

// "Zapisz" is enabled exactly when a destination and both parts of the departure are chosen.
[[nodiscard]] bool TestEditEnd(bool destinationEmpty, int hourItem, int minuteItem);

struct DepartureFields {
  std::uint16_t time = 0;
  std::uint16_t timebefore = 0;
  std::uint16_t timeafter = 0;
};
// The departure fields of the hour and minute items (time - 10 not below 0, time + 10 not above
// 1439).
[[nodiscard]] DepartureFields DepartureOf(int hourItem, int minuteItem);

// The hour and minute items that show a stored departure; a departure of 1440 or more (old
// files hold them) shows "-" in both, so it cannot be saved again unchanged.
struct DepartureItems {
  int hour = NoHourItem;
  int minute = NoMinuteItem;
};
[[nodiscard]] DepartureItems ItemsOf(std::uint16_t time);

// Days 1..366 of year `rok` set by hand, and their removal (other years keep theirs).
[[nodiscard]] int CountManualDays(const srelacja& r, int rok);
void ClearManualDays(srelacja& r, int rok);

// The texts of "Usuń ręczne zmiany".
[[nodiscard]] std::string NoManualChangesText();
[[nodiscard]] std::string RemoveManualChangesQuestion(int count, int rok);

}  // namespace pelorin
