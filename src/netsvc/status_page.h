#pragma once
// The status page: the status lines (date and time, weather, the runs the bay boards show as
// running) rebuilt on the window thread at the end of every main-timer tick, and the finished
// page published for the HTTP server's threads.
//
// Lines and page are Windows-1250 bytes. A rebuild makes a new page and swaps it in under a lock;
// a reader takes the published page under the same lock, so it always sees one whole rebuild.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/schedules.h"
#include "core/short_string.h"
#include "platform/clock.h"
#include "render/board_inputs.h"

namespace pelorin {

inline constexpr std::uint16_t STATUS_PAGE_PORT = 6110;
inline constexpr int CurrentHarmoShown = 30;  // run lines at most

// One running run as published.
struct sCurrentHarmonogram {
  std::uint16_t time = 0;
  std::int32_t RozkladPos = 0;
  bool used = false;
  std::uint8_t show = 0;
  ShortString<39> przez1;
  ShortString<39> przez2;
  ShortString<39> cel;
  std::uint8_t typ = 0;
  std::uint8_t stanowisko = 0;  // the bay, 1..9
};

// The runs published by the last rebuild; entry i (1-based) is Harmo[i - 1].
struct sCurrHarmonogram {
  std::uint8_t Count = 0;
  std::array<sCurrentHarmonogram, HarmoMax> Harmo{};
};

// What a reader gets: the status lines of one rebuild (none before the first) and their page.
struct StatusSnapshot {
  std::vector<std::string> lines;
  std::string page;
};

// The page of `lines`, each line ended by CR LF; "EMPTY<br>" in the body when there are none.
[[nodiscard]] std::string MakeStatusPage(std::span<const std::string> lines);

class StatusPage {
 public:
  StatusPage();

  // The rebuild (window thread): the lines for local time `now`, the weather reading and the
  // running runs of bays 1..9 in `schedules` (whose TrwajaKursy it fills), then the swap.
  void MakeCurrentState(TodaySchedules& schedules, RunWindow window, const CivilTime& now,
                        const rPogoda& weather);

  // The published snapshot; any thread.
  [[nodiscard]] std::shared_ptr<const StatusSnapshot> current() const;

  // The runs of the last rebuild (window thread).
  [[nodiscard]] const sCurrHarmonogram& CurrentHarmo() const { return CurrentHarmo_; }

 private:
  // The first two running entries of bay `nrLED` (as IleTrwajacychKursow just recorded them).
  void CurrentTrwajaceKursy(const TodaySchedules& schedules, int nrLED);
  // The bay's running entry, when there is one and it is in use.
  void CurrentTrwajacaRelacja(const TodaySchedules& schedules, int nrLED, int now, RunWindow window);
  void add(const sHarmonogram& h, int index, int bay);

  sCurrHarmonogram CurrentHarmo_;
  mutable std::mutex mutex_;
  std::shared_ptr<const StatusSnapshot> published_;
};

}  // namespace pelorin
