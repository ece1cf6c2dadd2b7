/*
 * Builds the day grid rows and derives their texts and colours. BuildDayGrid runs ApplyDayRule and
 * then adds a month row followed by one row per day. The tag cell of each day row holds a tag
 * string from dayTags. HowColor turns a tag string into a pen and brush through the signC colour
 * tables, and EliminateChars strips the tags for display. ApplyOverride writes an operator's
 * double-click into rok_user_bool and rok_user, and the caller then rebuilds the rows.
 */
#include "editors/day_grid_model.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "core/day_rule.h"
#include "core/name_day.h"

namespace pelorin {
namespace {

// Tag letters with their colour pairs, in table order.
constexpr std::string_view signC = "FABCDSPNWMR";
// Parallel to signC: a letter's position there picks its pen from colorF and its brush from
// colorB.
constexpr std::array<std::int32_t, 11> colorF{0x202000, 0x101000, 0x101000, 0x101000, 0x101000, 0x000000,
                                              0x202020, 0x0000A0, 0x0040B0, 0x40E040, 0x114400};
constexpr std::array<std::int32_t, 11> colorB{0xC0C0A0, 0x202000, 0x002020, 0x200020, 0x202020, 0xD0D0D0,
                                              0xE0E0E0, 0xD0D0E8, 0xE0E8F0, 0xA0A0A0, 0x003000};

constexpr std::array<std::string_view, 12> monthNames{"Styczeń",  "Luty",        "Marzec",   "Kwiecień",
                                                      "Maj",      "Czerwiec",    "Lipiec",   "Sierpień",
                                                      "Wrzesień", "Październik", "Listopad", "Grudzień"};
constexpr std::array<std::string_view, 7> dayNames{"Pn", "Wt", "Śr", "Cz", "Pt", "So", "N"};
constexpr std::array<std::string_view, 7> dayWords{"poniedziałek", "wtorek", "środa",    "czwartek",
                                                   "piątek",       "sobota", "niedziela"};

template <typename Op>
std::int32_t perChannel(std::int32_t a, Op op) {
  std::int32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= std::clamp(op((a >> shift) & 0xFF, shift), 0, 255) << shift;
  return out;
}

sColor pairOf(char letter, std::string_view among) {
  // Both callers pass subsets of signC, so a letter found in among always has an index there.
  if (among.find(letter) == std::string_view::npos) return {};
  const auto i = signC.find(letter);
  return {colorF[i], colorB[i]};
}

constexpr std::int32_t brushR = colorB[10];

std::string number(int n) { return std::to_string(n); }

// `text` without blanks at its ends and with each run of blanks inside it one blank.
std::string simplified(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Only the space character counts as a blank.
    if (c != ' ') {
      out.push_back(c);
    } else if (!out.empty() && out.back() != ' ') {
      out.push_back(' ');
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The tags of one day.
std::string dayTags(int rok, int mies, int dzien, int dt, bool manual) {
  // dt runs from 1 (Monday) to 7 (Sunday); a weekday starts as #P and may be replaced by a
  // school-free tag.
  std::string tags = dt <= 5 ? "#P" : dt == 6 ? "#SSobota" : "#NNiedziela";
  if (dt <= 5) {
    // The first school-free entry decides the kind. For winter breaks each entry with w 1..4
    // appends "#A A" and so on, which EliminateChars shows as "Ferie zimowe A B" for w 1 and 2.
    const tSzkolaFind found = FindSzkola(rok, mies, dzien);
    if (found.Count > 0) {
      const tSzkola& first = found.Szkola[0];
      if (first.kind() == SzkolaKind::Summer) {
        tags = "#FWakacje";
      } else if (first.kind() == SzkolaKind::All) {
        tags = "#F" + std::string(first.n);
      } else {
        tags = "#FFerie zimowe";
        for (int i = 0; i < found.Count; ++i) {
          const int w = found.Szkola[static_cast<std::size_t>(i)].w;
          if (w >= 1 && w <= 4) {
            const char letter = static_cast<char>('A' + w - 1);
            tags += std::string{'#', letter, ' ', letter};
          }
        }
      }
    }
  }
  // A holiday replaces every earlier tag, school-free ones included; FindSwieto's row is 1-based.
  if (const auto row = FindSwieto(rok, mies, dzien))
    tags = "#W" + std::string(cSwieto()[static_cast<std::size_t>(*row - 1)].n);
  // The manual tag is appended last, so it survives a holiday.
  if (manual) tags += "#R Ręcznie";
  return tags;
}

}  // namespace

std::int32_t AddingColor(std::int32_t colA, std::int32_t ColB) {
  return perChannel(colA, [ColB](int c, int shift) { return c + ((ColB >> shift) & 0xFF); });
}
std::int32_t upColor(std::int32_t col, int up) {
  return perChannel(col, [up](int c, int) { return c + up; });
}
std::int32_t downColor(std::int32_t col, int down) {
  return perChannel(col, [down](int c, int) { return c - down; });
}

sColor addcolorF(char letter) { return pairOf(letter, "FABCD"); }
sColor addcolor(char letter) { return pairOf(letter, "SPNWMR"); }

sColor HowColor(std::string_view str) {
  sColor c;
  // A string with any #F tag sums the pairs of all its tags, where letters outside F..D add
  // nothing, so "#FFerie zimowe#A A" gets F's pen plus A's and F's brush plus A's. Without #F,
  // each tag's pair replaces the one before. #R always adds its brush on top.
  const bool schoolFree = str.find("#F") != std::string_view::npos;
  for (std::size_t i = 0; i + 1 < str.size(); ++i) {
    if (str[i] != '#') continue;
    const char letter = str[i + 1];
    if (letter == 'R') {
      c.Brush = AddingColor(c.Brush, brushR);
    } else if (schoolFree) {
      const sColor add = addcolorF(letter);
      c.Pen = AddingColor(c.Pen, add.Pen);
      c.Brush = AddingColor(c.Brush, add.Brush);
    } else {
      c = addcolor(letter);
    }
  }
  return c;
}

std::string EliminateChars(std::string_view str) {
  std::string out;
  out.reserve(str.size());
  for (std::size_t i = 0; i < str.size(); ++i) {
    if (str[i] == '#') {
      // The letter after the mark, whole even if it were not ASCII.
      ++i;
      while (i + 1 < str.size() && (static_cast<unsigned char>(str[i + 1]) & 0xC0) == 0x80) ++i;
      // Continuation bytes (10xxxxxx) are skipped too, so "#Ś" drops all its bytes; a "#" at the
      // very end only ends the loop.
      continue;
    }
    out.push_back(str[i]);
  }
  return out;
}

const std::array<std::string, DayGridColumns>& DayGridHeader() {
  static const std::array<std::string, DayGridColumns> header{
      "L.p.", " D", " M", "Dzień", "Stano.", " Kurs", std::string(27, ' ') + "Informacja"};
  return header;
}

std::string DayGridHeaderWords(int column) {
  if (column < 0 || column >= DayGridColumns) return {};
  return simplified(DayGridHeader()[static_cast<std::size_t>(column)]);
}

std::string DayGridShownText(const DayGridRow& row, int column) {
  if (column < 0 || column >= DayGridColumns) return {};
  // The span starts at colLp, so only that cell carries the caption.
  if (row.isMonth()) return column == colLp ? EliminateChars(row.cells[colInfo]) : std::string();
  // Left empty because the delegate draws the run as a circle.
  if (column == colKurs) return {};
  const std::string& text = row.cells[static_cast<std::size_t>(column)];
  return column == colInfo ? EliminateChars(text) : text;
}

std::string DayGridCellWords(const DayGridRow& row, int column) {
  if (column < 0 || column >= DayGridColumns) return {};
  if (row.isMonth())
    return column == colLp && row.month >= 1 && row.month <= 12
               ? std::string(monthNames[static_cast<std::size_t>(row.month - 1)])
               : std::string();
  const std::string& text = row.cells[static_cast<std::size_t>(column)];
  switch (column) {
    case colDzien:
      // Abbreviations map to whole weekday names; any other text is said as it is.
      for (std::size_t i = 0; i < dayNames.size(); ++i)
        if (text == dayNames[i]) return std::string(dayWords[i]);
      return text;
    case colKurs:
      return text.empty() ? std::string() : text == "Y" ? "kursuje" : "nie kursuje";
    case colInfo:
      return simplified(EliminateChars(text));
    default:
      return text;
  }
}

std::vector<DayGridRow> BuildDayGrid(srelacja& r, int rok, int peron) {
  std::vector<DayGridRow> rows;
  // Nothing is built when ApplyDayRule fails.
  if (!ApplyDayRule(r, rok, peron)) return rows;
  const auto y = static_cast<std::size_t>(rok - RokFirst);
  rows.reserve(12 + DaysPerYear);
  const std::string bay = number(peron);
  // dt is the weekday of 1 January (1 Monday .. 7 Sunday) and keeps advancing across months; d
  // counts the days of the year.
  int dt = firstWeekday(rok);
  int d = 0;
  for (int mies = 1; mies <= 12; ++mies) {
    DayGridRow& m = rows.emplace_back();
    m.month = mies;
    m.cells[colInfo] = "----- " + std::string(monthNames[static_cast<std::size_t>(mies - 1)]) + " -----";
    const int last = daysInMonth(rok, mies);
    for (int dzien = 1; dzien <= last; ++dzien) {
      const auto cell = static_cast<std::size_t>(d);
      // cell indexes the per-year tables from 0, while row.day keeps d from 1.
      ++d;
      const bool manual = r.rok_user_bool[y][cell];
      const std::uint8_t value = r.rok[y][cell];
      DayGridRow& row = rows.emplace_back();
      row.day = d;
      row.month = mies;
      row.cells[colLp] = number(d);
      row.cells[colD] = number(dzien);
      row.cells[colM] = number(mies);
      row.cells[colDzien] = std::string(dayNames[static_cast<std::size_t>(dt - 1)]);
      // A value of 0 means no run that day. A manual day with a stored bay shows that bay, and any
      // other day shows the bay box.
      row.cells[colStano] = manual && value != 0 ? number(value) : bay;
      row.cells[colKurs] = value != 0 ? "Y" : "N";
      row.cells[colInfo] = dayTags(rok, mies, dzien, dt, manual);
      dt = dt == 7 ? 1 : dt + 1;
    }
  }
  return rows;
}

OverrideResult ApplyOverride(srelacja& r, int rok, const DayGridRow& row, int column, int peron) {
  // Only the bay and run columns can be edited; any other column asks for the hint.
  if (column != colStano && column != colKurs) return OverrideResult::Hint;
  const std::string& text = row.cells[static_cast<std::size_t>(column)];
  if (row.isMonth() || text.empty()) return OverrideResult::Nothing;
  if (rok < RokFirst || rok >= RokFirst + RokCount || row.day < 1 || row.day > DaysPerYear)
    return OverrideResult::Nothing;
  const auto y = static_cast<std::size_t>(rok - RokFirst);
  const auto d = static_cast<std::size_t>(row.day - 1);
  int value = 0;
  if (column == colKurs) {
    // "Y" (going) stores 0, a not-going day; "N" stores the bay box, a going day.
    value = text == "Y" ? 0 : peron;
  } else {
    int shown = 0;
    std::from_chars(text.data(), text.data() + text.size(), shown);
    // Steps the shown bay up by one and wraps past PeronCount to 1. Text that from_chars cannot
    // read leaves shown at 0, which gives 1.
    value = shown + 1 > PeronCount ? 1 : shown + 1;
  }
  // The flag makes the day manual; on Changed the caller rebuilds the grid to show it.
  r.rok_user_bool[y][d] = true;
  r.rok_user[y][d] = static_cast<std::uint8_t>(value);
  return OverrideResult::Changed;
}

const std::string& DayGridHintText() {
  static const std::string text =
      "Najedź myszką na pola Stanow. (stanowisko) bądź Kurs i wówczas kliknij dwa razy szybko by zmienić "
      "ręcznie te "
      "parametry.";
  return text;
}

}  // namespace pelorin
