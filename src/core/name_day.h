#pragma once
// The calendar the system carries with it: the public holidays of 2014..2020, the school-free
// date ranges up to 1 January 2018, the sun times of every day of the year at the station's
// site and the name days of every day. The lookups are plain functions over constant tables;
// TNameDay adds the "result of the last lookup" that the calendar window and the day rule read.
//
// Texts are UTF-8 (the tables are ours, not file images).

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

inline constexpr int SwietoCount = 91;  // 13 holidays of each year 2014..2020
inline constexpr int SzkolaCount = 54;
inline constexpr int DayInfoCount = 366;
inline constexpr int SzkolaFindMax = 10;

// One public holiday.
struct tSwieto {
  int d = 0;           // day
  int m = 0;           // month
  int r = 0;           // year
  std::string_view n;  // name
};

// Kinds of a school-free range (field `w`).
enum class SzkolaKind : int {
  All = 0,     // a free day for all schools, or the spring or Christmas break
  FerieA = 1,  // winter break of group A .. D
  FerieB = 2,
  FerieC = 3,
  FerieD = 4,
  Summer = 5,
};

// One school-free date range; both ends belong to it.
struct tSzkola {
  int sd = 0, sm = 0, sr = 0;  // first day, month, year
  int dd = 0, dm = 0, dr = 0;  // last day, month, year
  int w = 0;                   // SzkolaKind
  std::string_view n;          // name

  [[nodiscard]] SzkolaKind kind() const { return static_cast<SzkolaKind>(w); }
};

// The ranges found for one date, in table order.
struct tSzkolaFind {
  int Count = 0;
  std::array<tSzkola, SzkolaFindMax> Szkola{};  // entry i (1-based) is Szkola[i - 1]
};

// Sun times (seconds after midnight, local standard time) and name days of one day of the year.
struct tInfo {
  int day = 0;              // key: month * 100 + day
  int wschod = 0;           // sunrise
  int zachod = 0;           // sunset
  int daytime = 0;          // sunset - sunrise
  int brzask = 0;           // dawn (civil twilight)
  int zmierzch = 0;         // dusk (civil twilight)
  std::string_view imiona;  // the day's names in the genitive, separated by one blank
};

// The tables themselves, in their documented order (row i is element i - 1).
[[nodiscard]] const std::array<tSwieto, SwietoCount>& cSwieto();
[[nodiscard]] const std::array<tSzkola, SzkolaCount>& cSzkola();

// Row (1..91) of the holiday on that date, nothing when the date is none.
[[nodiscard]] std::optional<int> FindSwieto(int rok, int mies, int dzien);
// The school-free ranges that contain the date.
[[nodiscard]] tSzkolaFind FindSzkola(int rok, int mies, int dzien);

// Sun times and names of a day of any year; an empty record for an impossible month or day.
[[nodiscard]] tInfo getInfoDay(int month, int day);
// Seconds after midnight as "H:MM"; the seconds are dropped, not rounded.
[[nodiscard]] std::string converttime(int _time);

// The calendar service with the results of its last lookups. Cheap; make one where needed.
class TNameDay {
 public:
  // True when the date is a public holiday; then SwietoFind is its row (else left unchanged).
  bool IfSwieto(int rok, int mies, int dzien);
  // The holiday of that date, or an empty record. SwietoFind becomes 0 first.
  tSwieto GetSwieto(int rok, int mies, int dzien);
  // True when the date lies in at least one school-free range; SzkolaFind gets them all.
  bool IfSzkola(int rok, int mies, int dzien);

  [[nodiscard]] static tInfo getInfoDay(int month, int day) { return pelorin::getInfoDay(month, day); }
  [[nodiscard]] static std::string converttime(int _time) { return pelorin::converttime(_time); }

  int SwietoFind = 0;
  tSzkolaFind SzkolaFind;
};

}  // namespace pelorin
