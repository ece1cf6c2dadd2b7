// The day grid as the run editor rebuilds it (day rule, rows, table) and a calendar month as the
// calendar window draws it (layout and painting of the 800 by 600 picture), offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <memory>

#include "editors/calendar.h"
#include "editors/day_grid.h"

namespace {

using namespace pelorin;

void DayGridRebuildIntoTable(benchmark::State& state) {
  auto r = std::make_unique<srelacja>();
  r->cbPon = r->cbWt = r->cbSr = r->cbCz = r->cbPt = r->cbSzkola = r->cbFerieA = true;
  TDayGrid grid;
  grid.resize(460, 208);
  grid.show();
  QImage visible(grid.viewport()->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    grid.setRows(BuildDayGrid(*r, 2016, 3));
    grid.viewport()->render(&visible);  // the visible rows painted
  }
}
BENCHMARK(DayGridRebuildIntoTable)->Unit(benchmark::kMillisecond);

void CalendarMonthDrawn(benchmark::State& state) {
  TFormKalendarz form(nullptr, [] {});
  int month = 0;
  for (auto _ : state) {
    form.setView({2015, 1 + month++ % 12});
    form.RefreshKalendarz();
  }
}
BENCHMARK(CalendarMonthDrawn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
