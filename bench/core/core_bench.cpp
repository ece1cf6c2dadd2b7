// Speed of the timetable core: loading "Rozklad.ZBR" against a plain read of the same file,
// building today's schedules from a full timetable, and the day rule of one run for one year.
//
//   build/bench/core/core_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "core/day_rule.h"
#include "core/schedules.h"
#include "support/temp_folder.h"

namespace {

using namespace pelorin;

// 1024 runs, each departing every day of 2014..2020 from bay (slot mod 9) + 1, in falling
// departure order so that every bay's list has to be sorted; each bay gets more than 100.
std::unique_ptr<sRozklad> fullTimetable() {
  auto tt = std::make_unique<sRozklad>();
  tt->relacjacount = RelacjaMax;
  for (int j = 1; j <= RelacjaMax; ++j) {
    srelacja& r = tt->slot(j);
    r.time = static_cast<std::uint16_t>(1439 - j);
    r.text_to.setUtf8("Bielsko-Biała");
    r.przez1.setUtf8("Goczałkowice, Czechowice-Dziedzice");
    r.pathsound.setUtf8("mp3/kurs.mp3");
    for (auto& year : r.rok) year.fill(static_cast<std::uint8_t>(j % PeronCount + 1));
  }
  return tt;
}

// The timetable file both load benchmarks read, written once per run.
const std::filesystem::path& timetableFile() {
  static const test::TempFolder folder;
  static const std::filesystem::path file = [] {
    const std::filesystem::path p = folder / "Rozklad.ZBR";
    if (!SaveRozklad(p, *fullTimetable()).ok()) std::abort();
    return p;
  }();
  return file;
}

void BM_PlainRead(benchmark::State& state) {
  const auto& file = timetableFile();
  std::vector<char> buffer(sizeof(sRozklad));
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    std::size_t got = 0;
    while (got < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(sizeof(sRozklad)));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_LoadRozklad(benchmark::State& state) {
  const auto& file = timetableFile();
  auto rozklad = std::make_unique<sRozklad>();
  for (auto _ : state) {
    if (!LoadRozklad(file, *rozklad).ok()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(rozklad.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(sizeof(sRozklad)));
}
BENCHMARK(BM_LoadRozklad)->Unit(benchmark::kMillisecond);

void BM_KreujDzisiejszeKursy(benchmark::State& state) {
  const auto tt = fullTimetable();
  auto today = std::make_unique<TodaySchedules>();
  const ManualClock clock{fromCivil(2016, 5, 12, 8, 0)};
  for (auto _ : state) {
    today->KreujDzisiejszeKursy(*tt, clock);
    benchmark::DoNotOptimize(today.get());
  }
}
BENCHMARK(BM_KreujDzisiejszeKursy)->Unit(benchmark::kMicrosecond);

void BM_DayRuleOneYear(benchmark::State& state) {
  auto r = std::make_unique<srelacja>();
  r->cbPon = r->cbWt = r->cbSr = r->cbCz = r->cbPt = r->cbSob = true;
  r->cbSzkola = r->cbFerieB = r->cbSwieto = true;
  r->rok_user_bool[2][100] = true;
  r->rok_user[2][100] = 4;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ApplyDayRule(*r, 2016, 3));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DayRuleOneYear)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
