// The run editor's day-grid rebuild and the calendar's month layout, without windows.

#include <benchmark/benchmark.h>

#include <memory>

#include "editors/calendar_model.h"
#include "editors/day_grid_model.h"

namespace {

using namespace pelorin;

std::unique_ptr<srelacja> busyRun() {
  auto r = std::make_unique<srelacja>();
  r->cbPon = r->cbWt = r->cbSr = r->cbCz = r->cbPt = r->cbSob = r->cbSwieto = r->cbSzkola = true;
  r->cbFerieA = r->cbFerieC = true;
  // In year index 2, days 0, 7, ..., 364 (53 days) get an operator value of 4 on top of the flags.
  for (std::size_t d = 0; d < 366; d += 7) r->rok_user_bool[2][d] = true, r->rok_user[2][d] = 4;
  return r;
}

void DayGridRebuild(benchmark::State& state) {
  auto r = busyRun();
  const int year = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(BuildDayGrid(*r, year, 3));
}
// Two years, 2015 common and 2016 leap, so the grid is built for 365 and 366 days.
BENCHMARK(DayGridRebuild)->Arg(2015)->Arg(2016)->Unit(benchmark::kMillisecond);

void CalendarMonthLayout(benchmark::State& state) {
  // The layout takes no window; only the computation for one fixed month is timed.
  for (auto _ : state) benchmark::DoNotOptimize(LayoutMonth(2015, 2));
}
BENCHMARK(CalendarMonthLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
