/*
 * Computes the calendar window's month picture as data and leaves the painting to the window.
 * CalendarAt and LimitCalendar keep a view between March 2014 and December 2020. PreviousMonth and
 * NextMonth step across years without limits, so a stepped view needs LimitCalendar to stay in
 * range. LayoutMonth walks the days of one month and places each in a 7-column grid below the
 * day-name row. It fills each day's colours, sun times and texts from TNameDay and getInfoDay.
 */
#include "editors/calendar_model.h"

#include <algorithm>
#include <chrono>

#include "core/name_day.h"

namespace pelorin {
namespace {

using namespace std::chrono;

constexpr int MinYear = 2014, MinMonth = 3;   // MinDate: 1 March 2014
constexpr int MaxYear = 2020, MaxMonth = 12;  // MaxDate: 31 December 2020

// Counts months from year 0 so two views compare as one integer: March 2014 is 2014 * 12 + 2 =
// 24170.
int monthIndex(CalendarView v) { return v.Rok * 12 + (v.Miesiac - 1); }

}  // namespace

const std::array<std::string_view, 12>& CalendarMonthNames() {
  static constexpr std::array<std::string_view, 12> names{"Styczeń",  "Luty",        "Marzec",   "Kwiecień",
                                                          "Maj",      "Czerwiec",    "Lipiec",   "Sierpień",
                                                          "Wrzesień", "Październik", "Listopad", "Grudzień"};
  return names;
}

CalendarView CalendarAt(int smRok, int smMiesiac) {
  // Each part is clamped on its own, so (2013, 1) gives January 2014, which is still before the
  // March 2014 minimum that LimitCalendar enforces.
  return {std::clamp(smRok, MinYear, MaxYear), std::clamp(smMiesiac, 1, 12)};
}

CalendarLimit LimitCalendar(CalendarView v) {
  // February 2014 is 24169, below 24170, so it becomes March 2014 with beep set.
  if (monthIndex(v) < monthIndex({MinYear, MinMonth})) return {{MinYear, MinMonth}, true};
  if (monthIndex(v) > monthIndex({MaxYear, MaxMonth})) return {{MaxYear, MaxMonth}, true};
  return {v, false};
}

CalendarView PreviousMonth(CalendarView v) {
  return v.Miesiac <= 1 ? CalendarView{v.Rok - 1, 12} : CalendarView{v.Rok, v.Miesiac - 1};
}

CalendarView NextMonth(CalendarView v) {
  return v.Miesiac >= 12 ? CalendarView{v.Rok + 1, 1} : CalendarView{v.Rok, v.Miesiac + 1};
}

std::string Cut2Words(std::string_view text) {
  // The added blank makes the first find always succeed. "Mieszka" returns "Mieszka " plus an
  // empty second part, and "Jana Piotra Pawła" stops at the blank after "Piotra".
  const std::string s = std::string(text) + " ";
  const auto first = s.find(' ');
  const auto second = s.find(' ', first + 1);
  return s.substr(0, first) + " " +
         s.substr(first + 1, (second == std::string::npos ? s.size() : second) - first - 1);
}

CalRect DayNameCell(int column) { return {column * CalCellW + 3, 3, CalCellW - 3, CalCellH - 3}; }

std::uint32_t DayNameBrush(int column) { return column < 5 ? 0xD8D8D8 : column == 5 ? 0xE0E0E0 : 0xE0E0F0; }

std::vector<CalendarDay> LayoutMonth(int rok, int miesiac) {
  std::vector<CalendarDay> days;
  if (miesiac < 1 || miesiac > 12) return days;
  const year_month ym{year{rok}, month{static_cast<unsigned>(miesiac)}};
  // iso_encoding numbers Monday 1 to Sunday 7, so day 1 sits in column f - 1; a month starting on
  // a Wednesday has f = 3.
  const int f = static_cast<int>(weekday{sys_days{ym / 1}}.iso_encoding());
  const int length = static_cast<int>(static_cast<unsigned>((ym / last).day()));
  TNameDay calendar;
  int c = f - 1;
  for (int d = 1; d <= length; ++d, ++c) {
    CalendarDay out;
    out.day = d;
    // With f = 3, day 5 gives (5 + 1) / 7 = 0 and day 6 gives 7 / 7 = 1, so each week row starts
    // on a Monday.
    const int r = (d + f - 2) / 7;
    if (c >= 7) c = 0;
    out.column = c;
    out.weekRow = r;
    // Rows are moved down one cell height for the day-name row; the border reaches 3 pixels past
    // the cell on every side.
    out.cell = {c * CalCellW + 3, (r + 1) * CalCellH + 3, CalCellW - 3, CalCellH - 3};
    out.border = {c * CalCellW, (r + 1) * CalCellH, CalCellW + 3, CalCellH + 3};
    out.bottom = (r + 2) * CalCellH;
    // The && skips IfSzkola on weekends, so SzkolaFind is read below only after IfSzkola ran for
    // this same day.
    out.schoolFree = c <= 4 && calendar.IfSzkola(rok, miesiac, d);
    out.holiday = calendar.IfSwieto(rok, miesiac, d);
    if (out.holiday) {
      out.brush = 0xE8E8F8;
      out.pen = 0x0000FF;
      out.numberColour = CalHolidayText;
      out.numberBold = true;
      out.sunColour = CalHolidayText;
      out.holidayName = std::string(calendar.GetSwieto(rok, miesiac, d).n);
    } else {
      out.brush = c <= 4 ? 0xE6E6E6 : c == 5 ? 0xEAEAEA : 0xF0F0FF;
      out.pen = 0x000000;
      out.numberColour = coldni[static_cast<std::size_t>(c)];
      out.sunColour = 0x000000;
      out.names = Cut2Words(getInfoDay(miesiac, d).imiona);
    }
    const tInfo info = getInfoDay(miesiac, d);
    out.sunrise = converttime(info.wschod);
    out.sunset = converttime(info.zachod);
    if (out.schoolFree) {
      const tSzkolaFind& found = calendar.SzkolaFind;
      // A Summer first entry wins. Otherwise w values 1..5 become letters: w 1 and 3 give "Ferie A
      // C ".
      if (found.Szkola[0].kind() == SzkolaKind::Summer) {
        out.schoolText = "Wakacje";
      } else {
        std::string letters;
        for (int i = 0; i < found.Count; ++i) {
          const int w = found.Szkola[static_cast<std::size_t>(i)].w;
          if (w >= 1 && w <= 5) letters += std::string{static_cast<char>('A' + w - 1), ' '};
        }
        if (!letters.empty()) out.schoolText = "Ferie " + letters;
      }
    }
    days.push_back(std::move(out));
  }
  return days;
}

}  // namespace pelorin
