/*
 * Builds the calendar's constant tables at compile time and answers every lookup by a linear scan.
 * Each year's holidays are made from fixed dates plus day offsets from a listed Easter Sunday,
 * using std::chrono so that month ends roll over correctly. School-free ranges are a literal table
 * matched by comparing yyyymmdd integer keys. Sun times and names come from two included tables
 * kept in the same row order. TNameDay's methods store their last match in SwietoFind and
 * SzkolaFind for the caller to read afterwards.
 */
#include "core/name_day.h"

#include <chrono>
#include <cstdio>

namespace pelorin {
namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

struct Easter {
  int year, month, day;
};
// Easter Sunday of each year the tables hold (the Western churches' date).
constexpr std::array<Easter, 7> kEaster{
    {{2014, 4, 20}, {2015, 4, 5}, {2016, 3, 27}, {2017, 4, 16}, {2018, 4, 1}, {2019, 4, 21}, {2020, 4, 12}}};

// tSwieto stores day, month, year, name in that order, so the arguments are passed back in
// reverse.
constexpr tSwieto fixedDay(int y, int m, int d, std::string_view name) { return {d, m, y, name}; }

// Adds the offset as whole days through sys_days, carrying into the next month: 27 March 2016 + 49
// gives 15 May, and + 60 gives 26 May. The year is taken from e, because offsets up to 60 never
// leave the year.
constexpr tSwieto afterEaster(const Easter& e, int offset, std::string_view name) {
  const year_month_day ymd{
      sys_days{year{e.year} / month{static_cast<unsigned>(e.month)} / day{static_cast<unsigned>(e.day)}} +
      days{offset}};
  return {static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(static_cast<unsigned>(ymd.month())), e.year, name};
}

// The 13 holidays of each year, in date order within the year (Easter falls between 22 March
// and 25 April, so the movable feasts always sit where they stand here).
constexpr std::array<tSwieto, SwietoCount> makeSwieta() {
  std::array<tSwieto, SwietoCount> t{};
  // 7 years × 13 holidays = 91 writes, exactly SwietoCount, so every element is filled.
  std::size_t i = 0;
  for (const Easter& e : kEaster) {
    const int y = e.year;
    t[i++] = fixedDay(y, 1, 1, "Nowy Rok");
    t[i++] = fixedDay(y, 1, 6, "Święto Trzech Króli");
    t[i++] = afterEaster(e, 0, "Wielkanoc");
    t[i++] = afterEaster(e, 1, "Śmigus-dyngus");
    t[i++] = fixedDay(y, 5, 1, "Święto Pracy");
    t[i++] = fixedDay(y, 5, 3, "Święto Konstytucji 3 maja");
    t[i++] = afterEaster(e, 49, "Zesłanie Ducha Świętego Zielone Świątki");
    t[i++] = afterEaster(e, 60, "Boże Ciało");
    t[i++] = fixedDay(y, 8, 15, "Wniebowzięcie NMP");
    t[i++] = fixedDay(y, 11, 1, "Dzień Wszystkich Świętych");
    t[i++] = fixedDay(y, 11, 11, "Narodowe Święto Niepodległości");
    t[i++] = fixedDay(y, 12, 25, "Boże Narodzenie pierwszy dzień");
    t[i++] = fixedDay(y, 12, 26, "Boże Narodzenie drugi dzień");
  }
  return t;
}

constexpr std::array<tSwieto, SwietoCount> kSwieta = makeSwieta();

// The names shared by the school-free rows below; several rows point at the same view.
constexpr std::string_view kFerieA = "Ferie zimowe dolnośląskie mazowieckie opolskie zachodniopomorskie";
constexpr std::string_view kFerieB = "Ferie zimowe podlaskie warmińsko-mazurskie";
constexpr std::string_view kFerieC = "Ferie zimowe lubelskie łódzkie podkarpackie pomorskie śląskie";
constexpr std::string_view kFerieD =
    "Ferie zimowe kujawsko-pomorskie lubuskie małopolskie świętokrzyskie wielkopolskie";
constexpr std::string_view kWiosna = "Wiosenna przerwa świąteczna";
constexpr std::string_view kZima = "Zimowa przerwa świąteczna";
constexpr std::string_view kPraca = "Międzynarodowe Święto Pracy";
constexpr std::string_view kKonst = "Święto Konstytucji 3 maja";
constexpr std::string_view kCialo = "Boże Ciało";
constexpr std::string_view kWakacje = "Wakacje";
constexpr std::string_view kWszyscy = "Wszystkich Świętych";
constexpr std::string_view kNiepodl = "Święto Niepodległości";
constexpr std::string_view kNowyRok = "Nowy Rok";
constexpr std::string_view kKrole = "Trzech Króli";

// Rows 11/12 and 13/14 are the same range twice; both stay, since lookups report every row.
constexpr std::array<tSzkola, SzkolaCount> kSzkola{{
    {1, 1, 2014, 1, 1, 2014, 0, kNowyRok},     {6, 1, 2014, 6, 1, 2014, 0, kKrole},
    {17, 4, 2014, 22, 4, 2014, 0, kWiosna},    {1, 5, 2014, 1, 5, 2014, 0, kPraca},
    {3, 5, 2014, 3, 5, 2014, 0, kKonst},       {19, 6, 2014, 19, 6, 2014, 0, kCialo},
    {28, 6, 2014, 31, 8, 2014, 5, kWakacje},   {1, 11, 2014, 1, 11, 2014, 0, kWszyscy},
    {11, 11, 2014, 11, 11, 2014, 0, kNiepodl}, {21, 12, 2014, 1, 1, 2015, 0, kZima},
    {1, 1, 2015, 1, 1, 2015, 0, kNowyRok},     {1, 1, 2015, 1, 1, 2015, 0, kNowyRok},
    {6, 1, 2015, 6, 1, 2015, 0, kKrole},       {6, 1, 2015, 6, 1, 2015, 0, kKrole},
    {19, 1, 2015, 1, 2, 2015, 1, kFerieA},     {26, 1, 2015, 8, 2, 2015, 2, kFerieB},
    {2, 2, 2015, 15, 2, 2015, 3, kFerieC},     {16, 2, 2015, 1, 3, 2015, 4, kFerieD},
    {2, 4, 2015, 7, 4, 2015, 0, kWiosna},      {1, 5, 2015, 1, 5, 2015, 0, kPraca},
    {3, 5, 2015, 3, 5, 2015, 0, kKonst},       {4, 6, 2015, 4, 6, 2015, 0, kCialo},
    {27, 6, 2015, 31, 8, 2015, 5, kWakacje},   {1, 11, 2015, 1, 11, 2015, 0, kWszyscy},
    {11, 11, 2015, 11, 11, 2015, 0, kNiepodl}, {21, 12, 2015, 1, 1, 2016, 0, kZima},
    {1, 1, 2016, 1, 1, 2016, 0, kNowyRok},     {6, 1, 2016, 6, 1, 2016, 0, kKrole},
    {18, 1, 2016, 31, 1, 2016, 1, kFerieA},    {25, 1, 2016, 7, 2, 2016, 2, kFerieB},
    {1, 2, 2016, 14, 2, 2016, 3, kFerieC},     {15, 2, 2016, 28, 2, 2016, 4, kFerieD},
    {24, 3, 2016, 30, 3, 2016, 0, kWiosna},    {1, 5, 2016, 1, 5, 2016, 0, kPraca},
    {3, 5, 2016, 3, 5, 2016, 0, kKonst},       {26, 5, 2016, 26, 5, 2016, 0, kCialo},
    {25, 6, 2016, 31, 8, 2016, 5, kWakacje},   {1, 11, 2016, 1, 11, 2016, 0, kWszyscy},
    {11, 11, 2016, 11, 11, 2016, 0, kNiepodl}, {21, 12, 2016, 1, 1, 2017, 0, kZima},
    {1, 1, 2017, 1, 1, 2017, 0, kNowyRok},     {6, 1, 2017, 6, 1, 2017, 0, kKrole},
    {16, 1, 2017, 29, 1, 2017, 1, kFerieA},    {23, 1, 2017, 5, 2, 2017, 2, kFerieB},
    {30, 1, 2017, 12, 2, 2017, 3, kFerieC},    {13, 2, 2017, 26, 2, 2017, 4, kFerieD},
    {13, 4, 2017, 19, 4, 2017, 0, kWiosna},    {1, 5, 2017, 1, 5, 2017, 0, kPraca},
    {3, 5, 2017, 3, 5, 2017, 0, kKonst},       {15, 6, 2017, 15, 6, 2017, 0, kCialo},
    {24, 6, 2017, 31, 8, 2017, 5, kWakacje},   {1, 11, 2017, 1, 11, 2017, 0, kWszyscy},
    {11, 11, 2017, 11, 11, 2017, 0, kNiepodl}, {21, 12, 2017, 1, 1, 2018, 0, kZima},
}};

struct DayInfoRow {
  int key, wschod, zachod, daytime, brzask, zmierzch;
};
// Rows come from the included file in the same order as the names table, with key = month × 100 +
// day.
constexpr std::array<DayInfoRow, DayInfoCount> kDayInfo{{
#include "core/sun_table.inc"
}};
// Row i here holds the names of kDayInfo row i; getInfoDay pairs them by index alone, so the two
// included files must keep the same order and length.
constexpr std::array<std::string_view, DayInfoCount> kImiona{{
#include "core/name_days.inc"
}};

// yyyymmdd as one integer, so integer order is date order: 21 December 2014 gives 20141221, below
// 20150101.
constexpr int dateKey(int y, int m, int d) { return y * 10000 + m * 100 + d; }

}  // namespace

const std::array<tSwieto, SwietoCount>& cSwieto() { return kSwieta; }
const std::array<tSzkola, SzkolaCount>& cSzkola() { return kSzkola; }

// Returns the 1-based row of the first match; dates outside the tables simply find nothing.
std::optional<int> FindSwieto(int rok, int mies, int dzien) {
  for (std::size_t i = 0; i < kSwieta.size(); ++i) {
    const tSwieto& s = kSwieta[i];
    if (s.r == rok && s.m == mies && s.d == dzien) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

// Collects every range whose ends enclose the date, in table order, and silently drops matches
// past SzkolaFindMax. For 1 January 2015, the Christmas break row and the two duplicate New Year
// rows all match, so Count is 3.
tSzkolaFind FindSzkola(int rok, int mies, int dzien) {
  tSzkolaFind found;
  const int key = dateKey(rok, mies, dzien);
  for (const tSzkola& s : kSzkola) {
    if (dateKey(s.sr, s.sm, s.sd) <= key && key <= dateKey(s.dr, s.dm, s.dd) && found.Count < SzkolaFindMax)
      found.Szkola[static_cast<std::size_t>(found.Count++)] = s;
  }
  return found;
}

// Any month and day not in the table, such as 2 and 30, matches no key and returns a default
// record whose names are empty.
tInfo getInfoDay(int month, int day) {
  const int key = month * 100 + day;
  for (std::size_t i = 0; i < kDayInfo.size(); ++i) {
    const DayInfoRow& r = kDayInfo[i];
    if (r.key == key) return {r.key, r.wschod, r.zachod, r.daytime, r.brzask, r.zmierzch, kImiona[i]};
  }
  return {};
}

// Integer division truncates: 3725 seconds gives 1 hour and 125 / 60 = 2 minutes, so "1:02".
// Values of a day or more keep counting hours, so 90000 gives "25:00".
std::string converttime(int _time) {
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", _time / 3600, (_time % 3600) / 60);
  return text;
}

bool TNameDay::IfSwieto(int rok, int mies, int dzien) {
  const auto row = FindSwieto(rok, mies, dzien);
  if (row) SwietoFind = *row;
  return row.has_value();
}

// Clearing SwietoFind first makes a miss leave 0, since IfSwieto changes it only on a hit; on a
// hit the 1-based row indexes the table.
tSwieto TNameDay::GetSwieto(int rok, int mies, int dzien) {
  SwietoFind = 0;
  if (!IfSwieto(rok, mies, dzien)) return {};
  return kSwieta[static_cast<std::size_t>(SwietoFind - 1)];
}

// The whole find record is replaced, so a date in no range leaves Count at 0 rather than the
// previous result.
bool TNameDay::IfSzkola(int rok, int mies, int dzien) {
  SzkolaFind = FindSzkola(rok, mies, dzien);
  return SzkolaFind.Count > 0;
}

}  // namespace pelorin
