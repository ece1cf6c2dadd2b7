#pragma once
// Today's schedules: for each bay the runs that leave from it today, sorted by departure, and the
// three questions the boards, the status page and the announcements ask of a bay's list.

#include <array>
#include <cstdint>
#include <memory>

#include "core/records.h"
#include "platform/clock.h"

namespace pelorin {

// The dispatcher's window around a departure, in minutes (0..30 each, default 10): a run is
// running from `lead` minutes before its departure to `after` minutes after it.
struct RunWindow {
  int lead = 10;
  int after = 10;
};

// The schedule of bay `nrLED` (1..9) for the given date: the runs whose per-day cell of that date
// names the bay, sorted by departure, runs of equal time in timetable order; at most HarmoMax,
// the first in timetable order. Empty for a date outside 2014..2020, an impossible date or a
// bay outside 1..PeronSlots (bay 0 would otherwise list every run that does not go that day).
[[nodiscard]] sHarmonogram CreateHarmonogram(const sRozklad& rozklad, int nrLED, int rok, int mies,
                                             int dzien);

// Sorts entries 1..Count by departure; entries of equal time keep their order. For schedules
// put together or edited by hand: CreateHarmonogram already returns its result sorted.
void SortHarmonogram(sHarmonogram& h);

// Whether the entry goes today and minute `now` lies in its window, both ends included.
[[nodiscard]] bool IsRunning(const sRelacjaHarmonogram& e, int now, RunWindow w);

// Index (1-based) of the first running entry of `h` at minute `now`, 0 when none runs.
[[nodiscard]] int TrwajacyKurs(const sHarmonogram& h, int now, RunWindow w);
// Number of running entries; their indexes (at most TrwajaMax) go to `out`.
int IleTrwajacychKursow(const sHarmonogram& h, int now, RunWindow w, tTrwajaKursy& out);
// Index (1-based) of the next entry whose lead window has not begun yet, 0 when none.
[[nodiscard]] int NajblizszyKurs(const sHarmonogram& h, int now, RunWindow w);

// The program-wide schedules of today: slots 1..PeronSlots, bays 1..9 built, 10 and 11 empty.
// Not synchronised: the owner serialises access (the window thread and the remote console).
class TodaySchedules {
 public:
  // Rebuilds every slot for the clock's date: bays 1..9, slots 10 and 11 empty.
  void KreujDzisiejszeKursy(const sRozklad& rozklad, const Clock& clock);
  void rebuild(const sRozklad& rozklad, int rok, int mies, int dzien);

  // A slot 1..PeronSlots; nullptr outside that range.
  [[nodiscard]] sHarmonogram* slot(int nrLED);
  [[nodiscard]] const sHarmonogram* slot(int nrLED) const;

  // The three questions by bay; 0 for a bay outside 1..PeronSlots.
  [[nodiscard]] int TrwajacyKurs(int nrLED, int now, RunWindow w) const;
  int IleTrwajacychKursow(int nrLED, int now, RunWindow w);  // fills TrwajaKursy
  [[nodiscard]] int NajblizszyKurs(int nrLED, int now, RunWindow w) const;

  tTrwajaKursy TrwajaKursy;  // result of the last IleTrwajacychKursow

  // Counts the rebuilds, so an editor holding a copy of a slot can tell that the schedules were
  // made anew while it was open.
  [[nodiscard]] std::uint64_t generation() const { return generation_; }

 private:
  std::array<sHarmonogram, PeronSlots> slots_{};
  std::uint64_t generation_ = 0;
};

}  // namespace pelorin
