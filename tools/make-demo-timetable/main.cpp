// Writes a demo "Rozklad.ZBR": runs on all nine bays from 05:00 to 23:30, every day of
// 2014..2020 busy, Polish place names, via texts long enough to scroll, all five run types and
// the usual calendar rules, with the per-day tables computed by the day rule.
//
//   make-demo-timetable OUTPUT

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/data_files.h"
#include "core/day_rule.h"

namespace {

using namespace pelorin;

constexpr std::array<std::string_view, 24> kDestinations{
    "Kraków",      "Katowice", "Bielsko-Biała",    "Żywiec",   "Wisła",    "Cieszyn",
    "Oświęcim",    "Gliwice",  "Rybnik",           "Wadowice", "Zakopane", "Łódź",
    "Częstochowa", "Racibórz", "Jastrzębie-Zdrój", "Ustroń",   "Szczyrk",  "Skoczów",
    "Tychy",       "Wrocław",  "Nowy Targ",        "Kęty",     "Żory",     "Świętochłowice"};

// Via texts: none, short ones, and pairs that fill both fields so the boards must scroll. Each
// fits the 39 characters of a schedule entry.
struct Via {
  std::string_view przez1, przez2;
};
constexpr std::array<Via, 8> kVia{{
    {"", ""},
    {"Pszczyna", ""},
    {"Goczałkowice, Czechowice-Dziedzice", "Bielsko-Biała, Buczkowice, Szczyrk"},
    {"Mikołów", "Orzesze"},
    {"Skoczów, Ustroń, Wisła Malinka", "Istebna, Koniaków, Jaworzynka"},
    {"Łaziska Górne", ""},
    {"Kęty, Andrychów, Wadowice, Lanckorona", "Kalwaria Zebrzydowska, Skawina, Tyniec"},
    {"Żory, Świerklany", ""},
}};

enum class Days { Daily, Workdays, SchoolDays, Weekends, MonToSat };

void setDays(srelacja& r, Days days) {
  const bool all = days == Days::Daily;
  const bool work = all || days == Days::Workdays || days == Days::SchoolDays || days == Days::MonToSat;
  r.cbPon = r.cbWt = r.cbSr = r.cbCz = r.cbPt = work;
  r.cbSob = all || days == Days::Weekends || days == Days::MonToSat;
  r.cbNd = all || days == Days::Weekends;
  r.cbSwieto = all || days == Days::Weekends;
  r.cbSzkola = days != Days::SchoolDays;
  r.cbFerieA = r.cbFerieB = r.cbFerieC = r.cbFerieD = days != Days::SchoolDays;
}

double aktualizacja() {
  using namespace std::chrono;
  const auto d = sys_days{2016y / May / 1} - sys_days{1899y / December / 30};
  return static_cast<double>(d.count()) + 0.5;  // 1 May 2016, noon
}

int addRun(sRozklad& tt, int bay, int minute, int k) {
  const int j = ++tt.relacjacount;
  srelacja& r = tt.slot(j);
  r.use = true;
  r.time = static_cast<std::uint16_t>(minute);
  r.timebefore = static_cast<std::uint16_t>(minute >= 10 ? minute - 10 : 0);
  r.timeafter = static_cast<std::uint16_t>(minute <= 1429 ? minute + 10 : 1439);
  r.typ = static_cast<std::uint8_t>(k % RunTypeCount);
  // Appended rather than "K" + to_string: GCC 12 at -O3 sees a false overlap in the latter.
  std::string code = "K";
  code += std::to_string(100 + j);
  r.numerkursu.setUtf8(code);
  r.text_from.setUtf8("Pszczyna Dworzec");
  const Via& via = kVia[static_cast<std::size_t>(k + bay) % kVia.size()];
  // A destination that the via text already names would read oddly: take the next one.
  auto to = static_cast<std::size_t>(k * 7 + bay);
  while (via.przez1.find(kDestinations[to % kDestinations.size()]) != std::string_view::npos ||
         via.przez2.find(kDestinations[to % kDestinations.size()]) != std::string_view::npos)
    ++to;
  r.text_to.setUtf8(kDestinations[to % kDestinations.size()]);
  r.przez1.setUtf8(via.przez1);
  r.przez2.setUtf8(via.przez2);
  if (k % 4 == 0) r.uwagi.setUtf8("Kurs demonstracyjny");
  r.peron = static_cast<std::uint8_t>(bay - 1);
  // Two runs of three go every day; the third follows one of the other usual rules.
  constexpr std::array<Days, 4> kOther{Days::Workdays, Days::SchoolDays, Days::Weekends, Days::MonToSat};
  setDays(r, k % 3 == 1 ? kOther[static_cast<std::size_t>(k / 3) % kOther.size()] : Days::Daily);
  for (int rok = RokFirst; rok < RokFirst + RokCount; ++rok) (void)ApplyDayRule(r, rok, bay);
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  auto tt = std::make_unique<sRozklad>();
  tt->aktualizacja = aktualizacja();

  // Every bay: a departure every 45 minutes from 05:00 + 5 minutes per bay to 23:30.
  int k = 0;
  for (int bay = 1; bay <= PeronCount; ++bay)
    for (int minute = 5 * 60 + 5 * (bay - 1); minute <= 23 * 60 + 30; minute += 45)
      addRun(*tt, bay, minute, k++);
  // The morning peak: bays 1..3 every quarter of an hour from 07:00 to 09:00.
  for (int bay = 1; bay <= 3; ++bay)
    for (int minute = 7 * 60 + 2 * bay; minute <= 9 * 60; minute += 15) addRun(*tt, bay, minute, k++);

  const FileResult saved = SaveRozklad(argv[1], *tt);
  if (!saved.ok()) {
    std::fprintf(stderr, "%s\n", saved.message.c_str());
    return 1;
  }
  std::printf("%s: %d runs\n", argv[1], tt->relacjacount);
  return 0;
}
