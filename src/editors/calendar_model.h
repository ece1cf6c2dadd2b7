#pragma once
// The calendar window's month picture without the painting: which month may be shown, where each
// day's cell lies in the 800 by 600 picture and what it holds (colours, sun times, holiday, name
// days, school-free text). The window paints exactly this. Texts are UTF-8; colours 0x00BBGGRR.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

inline constexpr int CalPictureWidth = 800;
inline constexpr int CalPictureHeight = 600;
inline constexpr int CalCellW = CalPictureWidth / 7;   // 114
inline constexpr int CalCellH = CalPictureHeight / 7;  // 85

// Colours of the picture.
inline constexpr std::uint32_t CalBackground = 0xF0F0F0;  // the top panel's 0xF8F8F8 darkened by 8
inline constexpr std::uint32_t CalPanel = 0xF8F8F8;
inline constexpr std::uint32_t CalSchoolFree = 0x909040;
inline constexpr std::uint32_t CalHolidayText = 0x0040E0;
// Day colours by column (Monday first), then the holiday's.
inline constexpr std::array<std::uint32_t, 8> coldni{0x404040, 0x404040, 0x404040, 0x404040,
                                                     0x404040, 0x808080, 0x0030C0, 0x0040E0};
inline constexpr std::array<std::string_view, 7> dni{"Pn", "Wt", "Śr", "Cz", "Pt", "So", "N"};
[[nodiscard]] const std::array<std::string_view, 12>& CalendarMonthNames();

struct CalRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const CalRect&, const CalRect&) = default;
};

// The shown month; 2014 and 3 before the first opening.
struct CalendarView {
  int Rok = 2014;
  int Miesiac = 3;
  friend bool operator==(const CalendarView&, const CalendarView&) = default;
};

// The view a caller asks for: the year limited to 2014..2020 (the month to 1..12).
[[nodiscard]] CalendarView CalendarAt(int smRok, int smMiesiac);
// The view kept inside March 2014 .. December 2020; `beep` when it had to be moved.
struct CalendarLimit {
  CalendarView view;
  bool beep = false;
};
[[nodiscard]] CalendarLimit LimitCalendar(CalendarView v);
[[nodiscard]] CalendarView PreviousMonth(CalendarView v);
[[nodiscard]] CalendarView NextMonth(CalendarView v);

// The first two names of a list separated by blanks ("Mieszka Mieczysława"), a single word
// followed by a blank.
[[nodiscard]] std::string Cut2Words(std::string_view text);

// One day of the shown month as the picture holds it.
struct CalendarDay {
  int day = 0;
  int column = 0;           // 0 Monday .. 6 Sunday
  int weekRow = 0;          // 0..5
  CalRect cell;             // the rounded cell
  CalRect border;           // the school-free border behind it (drawn only when schoolFree)
  int bottom = 0;           // B: the cell's bottom edge for the texts at the bottom
  bool schoolFree = false;  // a weekday inside a school-free range
  bool holiday = false;
  std::uint32_t brush = 0, pen = 0, numberColour = 0;
  bool numberBold = false;
  std::uint32_t sunColour = 0;
  std::string sunrise, sunset;
  std::string holidayName;  // on a holiday
  std::string names;        // on any other day: the first two name days
  std::string schoolText;   // "Wakacje", "Ferie A C " or empty
};

// The legend box and the day-name cells of the top row.
inline constexpr CalRect CalLegendBox{2 * CalCellW + 3, 6 * CalCellH + 3, 5 * CalCellW - 3, CalCellH - 3};
[[nodiscard]] CalRect DayNameCell(int column);
[[nodiscard]] std::uint32_t DayNameBrush(int column);

// Every day of month `miesiac` of year `rok`, in order.
[[nodiscard]] std::vector<CalendarDay> LayoutMonth(int rok, int miesiac);

}  // namespace pelorin
