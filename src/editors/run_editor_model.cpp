/*
 * Implements the run editor's rules without widgets: the run code from character-counted prefixes,
 * the save-button test, conversion between hour and minute items and stored departures, the TAB
 * focus step, year clamping and a year's manual day changes. Texts are decoded to code points with
 * the cp1250 helpers, so prefixes count characters rather than bytes.
 */
#include "editors/run_editor_model.h"

#include <algorithm>
#include <array>

#include "core/cp1250.h"

namespace pelorin {
namespace {

// The first `n` characters of a UTF-8 text.
std::string firstChars(std::string_view utf8, std::size_t n) {
  std::string out;
  // Decoding to code points makes a two-byte letter such as "ó" count as one character, so
  // "Kraków" gives "Kra".
  const std::u32string chars = cp1250::decodeUtf8(utf8);
  for (std::size_t i = 0; i < std::min(n, chars.size()); ++i) cp1250::appendUtf8(out, chars[i]);
  return out;
}

// The years that have a row in the per-day tables; any other year would index outside them.
bool validYear(int rok) { return rok >= RokFirst && rok < RokFirst + RokCount; }

}  // namespace

std::string_view RunTypeLabel(int typ) {
  static constexpr std::array<std::string_view, RunTypeCount> labels{
      "normalny", "przyspieszony", "pospieszny", "ekspresowy", "komunikacja miejska"};
  // A type outside the table yields an empty label, so the run code then ends after the bay
  // number.
  return typ >= 0 && typ < RunTypeCount ? labels[static_cast<std::size_t>(typ)] : std::string_view{};
}

// Example: -1 steps to 0, 11 to 12, and 12 wraps to 0; anything above 12 or below -1 also goes to
// 0.
int NextTabPosition(int tabCnt) { return tabCnt >= abtnZapisz || tabCnt < -1 ? aCHour : tabCnt + 1; }

int ClampRokYear(int year) { return std::clamp(year, RokFirst, RokFirst + RokCount - 1); }

std::optional<std::string> MakeNameKurs(std::string_view destination, int bay, std::string_view typeLabel) {
  if (cp1250::decodeUtf8(destination).size() < 3) return std::nullopt;
  // Example: "Kraków", bay 2 and "normalny" give "Kra" + "P" + "2" + "nor" = "KraP2nor". The bay
  // is written as given.
  return firstChars(destination, 3) + "P" + std::to_string(bay) + firstChars(typeLabel, 3);
}

bool TestEditEnd(bool destinationEmpty, int hourItem, int minuteItem) {
  return !destinationEmpty && hourItem != NoHourItem && minuteItem != NoMinuteItem;
}

DepartureFields DepartureOf(int hourItem, int minuteItem) {
  // Example: hour 8, minute 5 gives 485, with 475 before and 495 after; 0:05 gives 0 before and
  // 23:55 (1435) gives 1439 after.
  const std::int32_t czas = hourItem * 60 + minuteItem;
  return {static_cast<std::uint16_t>(czas), static_cast<std::uint16_t>(std::max(czas - 10, 0)),
          static_cast<std::uint16_t>(std::min(czas + 10, 1439))};
}

DepartureItems ItemsOf(std::uint16_t time) {
  // Example: 485 shows as items 8 and 5.
  if (time >= 1440) return {};
  return {time / 60, time % 60};
}

int CountManualDays(const srelacja& r, int rok) {
  if (!validYear(rok)) return 0;
  const auto& flags = r.rok_user_bool[static_cast<std::size_t>(rok - RokFirst)];
  return static_cast<int>(std::count_if(flags.begin(), flags.end(), [](Bool8 b) { return bool(b); }));
}

void ClearManualDays(srelacja& r, int rok) {
  if (!validYear(rok)) return;
  const auto y = static_cast<std::size_t>(rok - RokFirst);
  // Both the manual values and their flags of that one year are cleared.
  r.rok_user[y].fill(0);
  r.rok_user_bool[y].fill(Bool8{});
}

std::string NoManualChangesText() {
  return "Nie ma ani jednej wprowadzonej ręcznie zmiany w kursach autobusu !!! \r\n"
         "Wprowadż zmiany ręcznie klikając dwukrotnie na odpowiednią pozycję na liście kursów lub stanowisk.";
}

std::string RemoveManualChangesQuestion(int count, int rok) {
  return "Czy chcesz usunąć wprowadzone " + std::to_string(count) +
         " ręcznie zmiany w kursach autobusu?\r\n" + "Usunę tylko dane z bieżąco obrabianego " +
         std::to_string(rok) + " roku. Potem ponownie będziesz musisiał/a wprowadzić je wszystkie na nowo.";
}

}  // namespace pelorin
