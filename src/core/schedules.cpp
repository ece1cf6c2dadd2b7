#include "core/schedules.h"

#include <chrono>
#include <utility>

namespace pelorin {
namespace {

bool running(const sRelacjaHarmonogram& e, int now, RunWindow w) {
  const int t = e.time;
  return e.used && t - w.lead <= now && now <= t + w.after;
}

int dayOfYear(int rok, int mies, int dzien) {
  using namespace std::chrono;
  const year_month_day ymd{year{rok}, month{static_cast<unsigned>(mies)}, day{static_cast<unsigned>(dzien)}};
  if (!ymd.ok()) return 0;
  return static_cast<int>((sys_days{ymd} - sys_days{year{rok} / January / 1}).count()) + 1;
}

}  // namespace

sHarmonogram CreateHarmonogram(const sRozklad& rozklad, int nrLED, int rok, int mies, int dzien) {
  sHarmonogram h{};
  const int y = rok - RokFirst;
  const int d = dayOfYear(rok, mies, dzien);
  if (y < 0 || y >= RokCount || d < 1 || d > DaysPerYear) return h;

  int n = 0;
  for (int j = 1; j <= rozklad.count() && n < HarmoMax; ++j) {
    const srelacja& r = rozklad.slot(j);
    if (r.rok[static_cast<std::size_t>(y)][static_cast<std::size_t>(d - 1)] != nrLED) continue;
    sRelacjaHarmonogram& e = h.Harmo[static_cast<std::size_t>(n++)];
    e.time = r.time;
    e.RozkladPos = j;
    e.used = true;
    e.show = 0;
    e.przez1.assign(r.przez1);
    e.przez2.assign(r.przez2);
    e.cel.assign(r.text_to);
    e.typ = r.typ;
    e.playsoundbefore = r.playsound;
    e.playsound = r.playsound;
    e.pathsound.assign(r.pathsound);
  }
  h.Count = static_cast<std::uint8_t>(n);

  // Stable exchange sort by departure: runs of equal time keep timetable order.
  for (int pass = 1; pass < n; ++pass)
    for (int i = 0; i + 1 < n; ++i)
      if (h.Harmo[static_cast<std::size_t>(i)].time > h.Harmo[static_cast<std::size_t>(i + 1)].time)
        std::swap(h.Harmo[static_cast<std::size_t>(i)], h.Harmo[static_cast<std::size_t>(i + 1)]);
  return h;
}

int TrwajacyKurs(const sHarmonogram& h, int now, RunWindow w) {
  for (int i = 1; i <= h.count(); ++i)
    if (running(h.entry(i), now, w)) return i;
  return 0;
}

int IleTrwajacychKursow(const sHarmonogram& h, int now, RunWindow w, tTrwajaKursy& out) {
  out = tTrwajaKursy{};
  int found = 0;
  for (int i = 1; i <= h.count(); ++i) {
    if (!running(h.entry(i), now, w)) continue;
    if (found < TrwajaMax) out.harmo[static_cast<std::size_t>(found)] = static_cast<std::uint8_t>(i);
    ++found;
  }
  out.count = found;
  return found;
}

int NajblizszyKurs(const sHarmonogram& h, int now, RunWindow w) {
  for (int i = 1; i <= h.count(); ++i) {
    const auto& e = h.entry(i);
    if (e.used && static_cast<int>(e.time) - w.lead >= now) return i;
  }
  return 0;
}

void TodaySchedules::KreujDzisiejszeKursy(const sRozklad& rozklad, const Clock& clock) {
  const CivilTime today = clock.civilNow();
  rebuild(rozklad, today.year, today.month, today.day);
}

void TodaySchedules::rebuild(const sRozklad& rozklad, int rok, int mies, int dzien) {
  slots_.fill(sHarmonogram{});
  for (int bay = 1; bay <= PeronCount; ++bay)
    slots_[static_cast<std::size_t>(bay - 1)] = CreateHarmonogram(rozklad, bay, rok, mies, dzien);
}

sHarmonogram* TodaySchedules::slot(int nrLED) {
  return nrLED >= 1 && nrLED <= PeronSlots ? &slots_[static_cast<std::size_t>(nrLED - 1)] : nullptr;
}
const sHarmonogram* TodaySchedules::slot(int nrLED) const {
  return nrLED >= 1 && nrLED <= PeronSlots ? &slots_[static_cast<std::size_t>(nrLED - 1)] : nullptr;
}

int TodaySchedules::TrwajacyKurs(int nrLED, int now, RunWindow w) const {
  const auto* h = slot(nrLED);
  return h ? pelorin::TrwajacyKurs(*h, now, w) : 0;
}
int TodaySchedules::IleTrwajacychKursow(int nrLED, int now, RunWindow w) {
  const auto* h = slot(nrLED);
  if (!h) {
    TrwajaKursy = tTrwajaKursy{};
    return 0;
  }
  return pelorin::IleTrwajacychKursow(*h, now, w, TrwajaKursy);
}
int TodaySchedules::NajblizszyKurs(int nrLED, int now, RunWindow w) const {
  const auto* h = slot(nrLED);
  return h ? pelorin::NajblizszyKurs(*h, now, w) : 0;
}

}  // namespace pelorin
