// timetable_bench: the timetable window at 1024 runs with every text at full length: opening,
// filter and year changes, the actions, sorting, painting the visible grid, and saving the
// 8.5 MB image (the disk time on the saver's thread and the hold of the window thread).
// Runs offscreen; writes only into a temporary folder.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "core/timetable_saver.h"
#include "editors/rozklad_form.h"
#include "editors/timetable_fixture.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

// Random words are appended until the string has at least n + 8 bytes, counting the multi-byte
// UTF-8 letters, so every result is longer than n.
std::string text(std::mt19937& rng, std::size_t n) {
  static const std::vector<std::string> words = {"Łódź", "Kraków", "Zakopane", "Żagań",
                                                 "Ełk",  "Sanok",  "Nowy Targ"};
  std::string s;
  while (s.size() < n + 8) s += words[rng() % words.size()] + " ";
  return s;
}

std::unique_ptr<sRozklad> fullTable() {
  // A fixed seed gives the same table on every run.
  std::mt19937 rng(42);
  auto r = testing::makeRozklad(RelacjaMax);
  for (int p = 1; p <= RelacjaMax; ++p) {
    srelacja& run = r->slot(p);
    run.numerkursu.setUtf8(text(rng, 16));
    run.uwagi.setUtf8(text(rng, 128));
    run.text_from.setUtf8(text(rng, 40));
    run.text_to.setUtf8(text(rng, 40));
    run.przez1.setUtf8(text(rng, 40));
    run.przez2.setUtf8(text(rng, 40));
    run.pathsound.setUtf8(text(rng, 254));
    run.time = static_cast<std::uint16_t>(rng() % 1440);
    run.typ = static_cast<std::uint8_t>(rng() % 5);
    run.peron = static_cast<std::uint8_t>(rng() % 9);
    for (auto& y : run.rok) {
      // About one day in three gets 0 and the rest the run's bay plus one.
      for (auto& d : y) d = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : run.peron + 1);
    }
  }
  return r;
}

// Members are made in declaration order, so the clock, boxes, dialogs and editor exist before the
// form that takes them, and the form is destroyed before them.
struct Window {
  ManualClock clock{fromCivil(2016, 5, 12, 10, 20, 0)};
  testing::FakeMessageBoxes boxes;
  testing::FakeFileDialogs files;
  testing::ScriptedRunEditing editor;
  TFormRozklad form{clock, boxes, files, {.editor = &editor}};
  std::unique_ptr<sRozklad> table = fullTable();
  Window() {
    // A fixed size keeps the same number of visible rows, and so the same painting work, across
    // runs.
    form.resize(1021, 570);
    form.openOn(*table);
    form.show();
    QCoreApplication::processEvents();
  }
};

void BM_OpenWindow(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    // Each timed pass reopens the window on the same table and processes the events that follow,
    // including the repaint.
    w.form.openOn(*w.table);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

void BM_FilterChange(benchmark::State& state) {
  Window w;
  int item = 0;
  for (auto _ : state) {
    w.form.model().cbKursChange(item);
    item = (item + 1) % 12;
  }
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond);

void BM_BayFilterChange(benchmark::State& state) {
  Window w;
  int item = 0;
  for (auto _ : state) {
    w.form.model().cbPeronChange(item);
    item = (item + 1) % 10;
  }
}
BENCHMARK(BM_BayFilterChange)->Unit(benchmark::kMillisecond);

void BM_YearChangeAndRelist(benchmark::State& state) {
  Window w;
  // Filter item 10 is set once; the year item then cycles 0..6, and since item % 10 equals item
  // there, the bay filter only meets items 0..6.
  w.form.model().cbKursChange(10);
  int item = 0;
  for (auto _ : state) {
    w.form.model().cRokChange(item);
    w.form.model().cbPeronChange(item % 10);
    item = (item + 1) % 7;
  }
}
BENCHMARK(BM_YearChangeAndRelist)->Unit(benchmark::kMillisecond);

// One action at 1023 runs, then back to 1023 outside the timing.
void BM_Action(benchmark::State& state) {
  Window w;
  const int which = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Outside the timing the table is put back to 1023 runs with slot 1024 blank, the grid rebuilt
    // and cell (1, 1) selected, one scripted run queued for the editor and one Yes answer for a
    // box, so each timed action starts from the same state.
    state.PauseTiming();
    w.table->relacjacount = 1023;
    w.table->slot(1024) = srelacja{};
    w.form.model().CreateSG();
    w.form.model().sgSelectCell(1, 1);
    w.editor.answers.push_back(testing::makeRun(9));
    w.boxes.answers.assign(1, MessageAnswer::Yes);
    state.ResumeTiming();
    switch (which) {
      case 0:
        w.form.model().btnADDClick();
        break;
      case 1:
        w.form.model().btnInsertClick();
        break;
      case 2:
        w.form.model().btnDelClick();
        break;
      default:
        w.form.model().btnKopiujClick();
        break;
    }
  }
  state.SetLabel(which == 0 ? "add" : which == 1 ? "insert" : which == 2 ? "delete" : "copy");
}
// Arguments 0..3 make four benchmarks, labelled by the string set after the loop.
BENCHMARK(BM_Action)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
  Window w;
  // A copy of the table as loaded; each pass restores it and sorts by cLp outside the timing, so
  // every timed sort starts from the same order.
  const auto shuffled = std::make_unique<sRozklad>(*w.table);
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    *w.table = *shuffled;
    w.form.model().rbClick(cLp);
    state.ResumeTiming();
    w.form.model().rbClick(column);
  }
}
BENCHMARK(BM_Sort)->Arg(cNazwa)->Arg(cCzas)->Arg(cPeron)->Arg(cWyjazd)->Arg(cCel)->Arg(cUwagi)->Unit(
    benchmark::kMillisecond);

void BM_PaintVisibleGrid(benchmark::State& state) {
  Window w;
  QWidget* viewport = w.form.grid()->viewport();
  QImage image(viewport->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    // Each pass paints the visible part of the grid into the same image.
    viewport->render(&image);
  }
}
BENCHMARK(BM_PaintVisibleGrid)->Unit(benchmark::kMillisecond);

// The disk: write, fsync and rename of the whole image (on the saver's thread in the program).
void BM_SaveWithFsync(benchmark::State& state) {
  const auto table = fullTable();
  const test::TempFolder folder;
  const auto& dir = folder.path();
  for (auto _ : state) {
    // Every pass overwrites the same file in the temporary folder.
    const FileResult r = SaveRozklad(dir / "Rozklad.ZBR", *table);
    if (!r.ok()) state.SkipWithError(r.message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(sizeof(sRozklad)));
}
// Timed by the wall clock, since waiting on fsync uses little CPU.
BENCHMARK(BM_SaveWithFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the window thread spends on a save: the copy of the image and handing it over.
void BM_SaveWindowThreadHold(benchmark::State& state) {
  const auto table = fullTable();
  const test::TempFolder folder;
  const auto& dir = folder.path();
  TimetableSaver saver({});
  for (auto _ : state) {
    // Only the call is timed; waiting for the disk is paused, so no save overlaps the next and the
    // background write stays outside the measurement.
    saver.save(dir / "Rozklad.ZBR", *table);
    state.PauseTiming();
    saver.wait();
    state.ResumeTiming();
  }
}
// A fixed 20 passes, since each also pays a full disk save outside the timing.
BENCHMARK(BM_SaveWindowThreadHold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// For comparison: one plain copy of the image into memory already in use.
void BM_CopyImage(benchmark::State& state) {
  const auto table = fullTable();
  // The copy is allocated once here, so the loop times only assignment into memory already in use.
  auto copy = std::make_unique<sRozklad>(*table);
  for (auto _ : state) {
    *copy = *table;
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_CopyImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelorin

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
