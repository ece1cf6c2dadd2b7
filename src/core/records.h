#pragma once
// The timetable and schedule records: byte for byte the images of "Rozklad.ZBR", of exported
// timetables and of the remote console's day-schedule messages. Natural alignment, little-endian;
// the pad bytes belong to the layouts and are written as zero.

#include <array>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "core/short_string.h"

namespace pelorin {

static_assert(std::endian::native == std::endian::little, "the file images are little-endian");

inline constexpr int RelacjaMax = 1024;  // slots of the timetable
inline constexpr int PeronCount = 9;     // departure bays 1..9
inline constexpr int PeronSlots = 11;    // per-bay slots; largest bay a manual day value may hold
inline constexpr int RokFirst = 2014;    // first year of the per-day tables
inline constexpr int RokCount = 7;       // years 2014..2020
inline constexpr int DaysPerYear = 366;  // cells per year of a per-day table
inline constexpr int HarmoMax = 100;     // entries of one day schedule
inline constexpr int TrwajaMax = 16;     // running-entry indexes kept

// Run types (field `typ`).
enum class RunType : std::uint8_t { Normal = 0, Accelerated = 1, Fast = 2, Express = 3, City = 4 };
inline constexpr int RunTypeCount = 5;

using DayTable = std::array<std::array<std::uint8_t, DaysPerYear>, RokCount>;
using DayFlags = std::array<std::array<Bool8, DaysPerYear>, RokCount>;

// Where a date lies in the per-day tables: table[year][day], year 0 = 2014, day 0 = 1 January.
struct DayCell {
  std::size_t year = 0;
  std::size_t day = 0;
};

// The cell of a date; nothing for an impossible date or a year outside 2014..2020.
[[nodiscard]] inline std::optional<DayCell> dayCell(int rok, int mies, int dzien) {
  using namespace std::chrono;
  if (rok < RokFirst || rok >= RokFirst + RokCount || mies < 1 || dzien < 1) return std::nullopt;
  const year_month_day ymd{year{rok}, month{static_cast<unsigned>(mies)}, day{static_cast<unsigned>(dzien)}};
  if (!ymd.ok()) return std::nullopt;
  const auto d = (sys_days{ymd} - sys_days{year{rok} / January / 1}).count();
  return DayCell{static_cast<std::size_t>(rok - RokFirst), static_cast<std::size_t>(d)};
}

// One run.
struct srelacja {
  Bool8 use;  // the run editor's confirmation flag
  std::uint8_t pad0 = 0;
  std::uint16_t time = 0;        // departure, minutes after midnight
  std::uint16_t timebefore = 0;  // time - 10, not below 0
  std::uint16_t timeafter = 0;   // time + 10, not above 1439
  std::uint8_t typ = 0;          // RunType code 0..4
  std::uint8_t logo = 0;
  std::uint8_t anim = 0;
  ShortString<16> numerkursu;  // run code
  ShortString<128> uwagi;      // remarks
  ShortString<40> text_from;
  ShortString<40> text_to;
  ShortString<40> przez1;
  ShortString<40> przez2;
  std::uint8_t peron = 0;  // default bay, 0-based
  Bool8 cbPon, cbWt, cbSr, cbCz, cbPt, cbSob, cbNd;
  Bool8 cbSwieto, cbSzkola;
  Bool8 cbFerieA, cbFerieB, cbFerieC, cbFerieD;
  std::array<Bool8, 6> Pusty{};
  DayTable rok{};            // computed bay 1..9 of each day, 0 when the run does not go
  DayTable rok_user{};       // manual value of each day (bay 1..11 or 0)
  DayFlags rok_user_bool{};  // day overridden by hand
  Bool8 playsound;
  ShortString<254> pathsound;
  std::uint8_t pad1 = 0;
};

static_assert(std::is_standard_layout_v<srelacja> && std::is_trivially_copyable_v<srelacja>);
static_assert(sizeof(srelacja) == 8284);
static_assert(offsetof(srelacja, time) == 2);
static_assert(offsetof(srelacja, timebefore) == 4);
static_assert(offsetof(srelacja, timeafter) == 6);
static_assert(offsetof(srelacja, typ) == 8);
static_assert(offsetof(srelacja, logo) == 9);
static_assert(offsetof(srelacja, anim) == 10);
static_assert(offsetof(srelacja, numerkursu) == 11);
static_assert(offsetof(srelacja, uwagi) == 28);
static_assert(offsetof(srelacja, text_from) == 157);
static_assert(offsetof(srelacja, text_to) == 198);
static_assert(offsetof(srelacja, przez1) == 239);
static_assert(offsetof(srelacja, przez2) == 280);
static_assert(offsetof(srelacja, peron) == 321);
static_assert(offsetof(srelacja, cbPon) == 322);
static_assert(offsetof(srelacja, cbNd) == 328);
static_assert(offsetof(srelacja, cbSwieto) == 329);
static_assert(offsetof(srelacja, cbSzkola) == 330);
static_assert(offsetof(srelacja, cbFerieA) == 331);
static_assert(offsetof(srelacja, cbFerieD) == 334);
static_assert(offsetof(srelacja, Pusty) == 335);
static_assert(offsetof(srelacja, rok) == 341);
static_assert(offsetof(srelacja, rok_user) == 2903);
static_assert(offsetof(srelacja, rok_user_bool) == 5465);
static_assert(offsetof(srelacja, playsound) == 8027);
static_assert(offsetof(srelacja, pathsound) == 8028);

// The timetable: the whole image of "Rozklad.ZBR". 8.5 MB: keep it on the heap.
struct sRozklad {
  double aktualizacja = 0;                     // last change: days since 1899-12-30, time of day as fraction
  std::uint16_t relacjacount = 0;              // runs in use, 0..1024
  std::array<srelacja, RelacjaMax> relacja{};  // slot i (1-based) is relacja[i - 1]
  std::array<std::uint8_t, 6> pad{};

  // Slot i, 1-based as the documents count. Precondition: 1 <= i <= RelacjaMax.
  [[nodiscard]] srelacja& slot(int i) { return relacja.at(static_cast<std::size_t>(i - 1)); }
  [[nodiscard]] const srelacja& slot(int i) const { return relacja.at(static_cast<std::size_t>(i - 1)); }
  // Number of runs in use, never above RelacjaMax whatever the file said.
  [[nodiscard]] int count() const { return relacjacount > RelacjaMax ? RelacjaMax : relacjacount; }
};

static_assert(std::is_standard_layout_v<sRozklad> && std::is_trivially_copyable_v<sRozklad>);
static_assert(sizeof(sRozklad) == 8'482'832);
static_assert(offsetof(sRozklad, relacjacount) == 8);
static_assert(offsetof(sRozklad, relacja) == 10);
static_assert(offsetof(sRozklad, pad) == 8'482'826);

// One entry of a bay's schedule for today.
struct sRelacjaHarmonogram {
  std::uint16_t time = 0;
  std::uint16_t pad0 = 0;
  std::int32_t RozkladPos = 0;  // timetable slot 1..1024 the entry was made from
  Bool8 used;                   // the entry goes today
  std::uint8_t show = 0;
  ShortString<39> przez1;
  ShortString<39> przez2;
  ShortString<39> cel;
  std::uint8_t typ = 0;
  Bool8 playsoundbefore;  // the lead-time announcement is still due
  Bool8 playsound;        // the one-minute announcement is still due
  ShortString<255> pathsound;
  std::array<std::uint8_t, 3> pad1{};
};

static_assert(std::is_standard_layout_v<sRelacjaHarmonogram>);
static_assert(sizeof(sRelacjaHarmonogram) == 392);
static_assert(offsetof(sRelacjaHarmonogram, RozkladPos) == 4);
static_assert(offsetof(sRelacjaHarmonogram, used) == 8);
static_assert(offsetof(sRelacjaHarmonogram, show) == 9);
static_assert(offsetof(sRelacjaHarmonogram, przez1) == 10);
static_assert(offsetof(sRelacjaHarmonogram, przez2) == 50);
static_assert(offsetof(sRelacjaHarmonogram, cel) == 90);
static_assert(offsetof(sRelacjaHarmonogram, typ) == 130);
static_assert(offsetof(sRelacjaHarmonogram, playsoundbefore) == 131);
static_assert(offsetof(sRelacjaHarmonogram, playsound) == 132);
static_assert(offsetof(sRelacjaHarmonogram, pathsound) == 133);

// One bay's schedule for today.
struct sHarmonogram {
  std::uint8_t Count = 0;  // entries in force, 0..100
  std::array<std::uint8_t, 3> pad{};
  std::array<sRelacjaHarmonogram, HarmoMax> Harmo{};  // entry i (1-based) is Harmo[i - 1]

  [[nodiscard]] int count() const { return Count > HarmoMax ? HarmoMax : Count; }
  [[nodiscard]] sRelacjaHarmonogram& entry(int i) { return Harmo.at(static_cast<std::size_t>(i - 1)); }
  [[nodiscard]] const sRelacjaHarmonogram& entry(int i) const {
    return Harmo.at(static_cast<std::size_t>(i - 1));
  }
};

static_assert(std::is_standard_layout_v<sHarmonogram> && std::is_trivially_copyable_v<sHarmonogram>);
static_assert(sizeof(sHarmonogram) == 39'204);
static_assert(offsetof(sHarmonogram, Harmo) == 4);

// Running entries of the bay examined last.
struct tTrwajaKursy {
  std::int32_t count = 0;
  std::array<std::uint8_t, TrwajaMax> harmo{};  // 1-based entry indexes, harmo[0] is the first
};

}  // namespace pelorin
