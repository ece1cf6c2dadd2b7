/*
 * Turns the timetable into per-bay day schedules and answers which entries are running or next.
 * CreateHarmonogram and TodaySchedules::rebuild pick the slots whose computed bay for the date
 * matches. fillSchedule then sorts those slots by departure and copies the run fields into
 * entries. The queries scan entries 1..count in that order against a RunWindow. TodaySchedules
 * also keeps the running-entry list of its last IleTrwajacychKursow call, and rebuild bumps
 * generation_ and clears every schedule before refilling.
 */
#include "core/schedules.h"

#include <algorithm>
#include <array>

namespace pelorin {
namespace {

// The timetable slots (1-based) of one bay's runs of the day, in slot order, at most HarmoMax:
// past that the later slots are left out.
struct BaySlots {
  std::array<std::uint16_t, HarmoMax> j{};
  int n = 0;
  // push does no bound check; every caller tests n < HarmoMax before calling it.
  void push(int slot) { j[static_cast<std::size_t>(n++)] = static_cast<std::uint16_t>(slot); }
};

// Builds the schedule from the bay's slots, sorted by departure; runs of equal time keep their
// timetable order (a stable sort, as the exchange sort the schedules have always used). The
// slots are sorted, not the 392-byte entries.
void fillSchedule(const sRozklad& rozklad, BaySlots& slots, sHarmonogram& h) {
  const auto first = slots.j.begin();
  // Comparing the runs' times while sorting only the 2-byte slot numbers; slot() is 1-based,
  // matching the numbers stored.
  std::stable_sort(first, first + slots.n, [&](std::uint16_t a, std::uint16_t b) {
    return rozklad.slot(a).time < rozklad.slot(b).time;
  });
  for (int i = 0; i < slots.n; ++i) {
    const int j = slots.j[static_cast<std::size_t>(i)];
    const srelacja& r = rozklad.slot(j);
    sRelacjaHarmonogram& e = h.Harmo[static_cast<std::size_t>(i)];
    e.time = r.time;
    e.RozkladPos = j;
    e.used = true;
    e.show = 0;
    e.przez1.assign(r.przez1);
    e.przez2.assign(r.przez2);
    e.cel.assign(r.text_to);
    e.typ = r.typ;
    // Both announcement flags start from the run's single playsound flag; the schedule's users
    // clear them as each announcement is made.
    e.playsoundbefore = r.playsound;
    e.playsound = r.playsound;
    e.pathsound.assign(r.pathsound);
  }
  h.Count = static_cast<std::uint8_t>(slots.n);
}

}  // namespace

sHarmonogram CreateHarmonogram(const sRozklad& rozklad, int nrLED, int rok, int mies, int dzien) {
  sHarmonogram h{};
  const auto cell = dayCell(rok, mies, dzien);
  // An impossible date, a year outside the tables or a bay outside 1..PeronSlots returns the empty
  // schedule.
  if (!cell || nrLED < 1 || nrLED > PeronSlots) return h;

  BaySlots slots;
  for (int j = 1; j <= rozklad.count() && slots.n < HarmoMax; ++j)
    if (rozklad.slot(j).rok[cell->year][cell->day] == nrLED) slots.push(j);
  fillSchedule(rozklad, slots, h);
  return h;
}

// Both ends of the window are inclusive. With time 600, lead 10 and after 5, the entry counts as
// running for every now from 590 to 605.
bool IsRunning(const sRelacjaHarmonogram& e, int now, RunWindow w) {
  const int t = e.time;
  return e.used && t - w.lead <= now && now <= t + w.after;
}

void SortHarmonogram(sHarmonogram& h) {
  const auto first = h.Harmo.begin();
  std::stable_sort(first, first + h.count(), [](const sRelacjaHarmonogram& a, const sRelacjaHarmonogram& b) {
    return a.time < b.time;
  });
}

int TrwajacyKurs(const sHarmonogram& h, int now, RunWindow w) {
  for (int i = 1; i <= h.count(); ++i)
    if (IsRunning(h.entry(i), now, w)) return i;
  return 0;
}

// Counts every running entry but keeps only the first TrwajaMax indexes, so out.count and the
// result can exceed 16 while harmo holds 16.
int IleTrwajacychKursow(const sHarmonogram& h, int now, RunWindow w, tTrwajaKursy& out) {
  out = tTrwajaKursy{};
  int found = 0;
  for (int i = 1; i <= h.count(); ++i) {
    if (!IsRunning(h.entry(i), now, w)) continue;
    if (found < TrwajaMax) out.harmo[static_cast<std::size_t>(found)] = static_cast<std::uint8_t>(i);
    ++found;
  }
  out.count = found;
  return found;
}

// Returns the first used entry whose window has not yet opened, or opens exactly now: time 600,
// lead 10, now 590 qualifies. It is the nearest only because the entries are sorted by time.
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
  ++generation_;
  // Clearing comes before the date check, so an impossible date leaves every schedule empty rather
  // than stale.
  for (sHarmonogram& h : slots_) h = sHarmonogram{};
  const auto cell = dayCell(rok, mies, dzien);
  if (!cell) return;

  // One pass over the timetable for all nine bays; each bay's list is what CreateHarmonogram
  // would make of it.
  std::array<BaySlots, PeronCount> bays{};
  for (int j = 1; j <= rozklad.count(); ++j) {
    const int bay = rozklad.slot(j).rok[cell->year][cell->day];
    // Only computed bays 1..9 are collected, so any schedule past the ninth stays cleared after a
    // rebuild.
    if (bay < 1 || bay > PeronCount) continue;
    BaySlots& b = bays[static_cast<std::size_t>(bay - 1)];
    if (b.n < HarmoMax) b.push(j);
  }
  for (std::size_t b = 0; b < bays.size(); ++b) fillSchedule(rozklad, bays[b], slots_[b]);
}

// Out-of-range bay numbers give null; the query wrappers below turn that into 0.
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
// On a bad bay the kept list is reset too, so no earlier bay's running entries survive.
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
