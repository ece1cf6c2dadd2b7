// Per-tick costs of the 10 ms send loop: one bay board redrawn, and on bay 1's tick both hall
// displays composed from the nine boards with their clock line and one scroll step.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "core/data_files.h"
#include "render/led_renderer.h"

namespace pelorin {
namespace {

struct Setup {
  std::unique_ptr<sflashMono> flash = std::make_unique<sflashMono>();
  std::unique_ptr<LedBuffers> buffers = std::make_unique<LedBuffers>();
  std::unique_ptr<TodaySchedules> schedules = std::make_unique<TodaySchedules>();
  ManualClock clock{fromCivil(2016, 5, 10, 8, 5, 9)};
  std::unique_ptr<LedRenderer> r;

  Setup() {
    if (!LoadFlash(PELORIN_GRAPHIC_DATA, *flash).ok()) std::abort();
    r = std::make_unique<LedRenderer>(*buffers, *flash, *schedules, clock, [](PreviewKind, int) {});
    r->inputs.infoBar.lData = u"10.05.2016";
  }

  void add(int bay, int minute, const char* cel, int typ, const char* przez1, const char* przez2 = "") {
    sHarmonogram& h = *schedules->slot(bay);
    sRelacjaHarmonogram& e = h.Harmo[h.Count++];
    e.time = static_cast<std::uint16_t>(minute);
    e.used = true;
    e.typ = static_cast<std::uint8_t>(typ);
    e.cel.setUtf8(cel);
    e.przez1.setUtf8(przez1);
    e.przez2.setUtf8(przez2);
  }
};

void BM_TwoRunBoard(benchmark::State& state) {
  Setup s;
  s.add(1, 480, "Kraków Główny", 2, "Miechów");
  s.add(1, 490, "Wrocław Główny", 0, "Opole");
  for (auto _ : state) s.r->pages.EngineRefreshLED(1);
}
BENCHMARK(BM_TwoRunBoard);

void BM_OneRunBoardScrollingVia(benchmark::State& state) {
  Setup s;
  s.add(1, 480, "Łódź Kaliska", 1, "Piotrków Trybunalski, Bełchatów", "Kamieńsk, Radomsko");
  for (auto _ : state) s.r->pages.EngineRefreshLED(1);
}
BENCHMARK(BM_OneRunBoardScrollingVia);

void BM_HallComposition(benchmark::State& state) {
  Setup s;
  for (int bay = 1; bay <= PeronCount; ++bay) s.add(bay, 480, "Zakopane", bay % 5, "Nowy Targ");
  for (int bay = 1; bay <= PeronCount; ++bay) s.r->pages.EngineRefreshLED(bay);
  for (auto _ : state) {
    s.r->hall.CreateBigLEDS();
    s.r->hall.LEDBIGDrawDataCzas();
    s.r->hall.AnimateLedsBig();
  }
  if (s.buffers->LEDBig[1].planeheight <= iLEDBIGY) state.SkipWithError("the stack should scroll");
}
BENCHMARK(BM_HallComposition);

// The usual cycle: one bay's via line scrolls, so one board differs from the stack while every
// bay keeps its height.
void BM_HallRestackOneBayChanged(benchmark::State& state) {
  Setup s;
  for (int bay = 1; bay <= PeronCount; ++bay) s.add(bay, 480, "Zakopane", bay % 5, "Nowy Targ");
  for (int bay = 1; bay <= PeronCount; ++bay) s.r->pages.EngineRefreshLED(bay);
  s.r->hall.CreateBigLEDS();
  int lit = 0;
  for (auto _ : state) {
    s.r->leds.Pixel(3, 100, 5, lit ^= 1);
    s.r->hall.CreateBigLEDS();
  }
}
BENCHMARK(BM_HallRestackOneBayChanged);

}  // namespace
}  // namespace pelorin

BENCHMARK_MAIN();
