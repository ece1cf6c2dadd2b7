// Packing and sending the hall displays' image strips.
//
//   build/bench/link/link_bench

#include <benchmark/benchmark.h>

#include <memory>

#include "link/display_link.h"
#include "link/strips.h"

namespace pelorin {
namespace {

std::unique_ptr<LedBuffers> hallImages() {
  auto leds = std::make_unique<LedBuffers>();
  for (int d = 1; d <= 2; ++d)
    for (int x = 0; x < LEDBIGX; ++x)
      for (int y = 0; y < cLEDBIGY; ++y)
        leds->LEDBig[d].screen[x][y] = static_cast<std::uint8_t>((x ^ y ^ d) & 1);
  return leds;
}

// The eight strips of both hall displays, packed (no sending).
void BM_PackEightStrips(benchmark::State& state) {
  const auto leds = hallImages();
  StripDatagram strip{};
  for (auto _ : state) {
    for (int s = 0; s < StripCount; ++s)
      for (int d = 1; d <= 2; ++d) {
        packStrip(leds->LEDBig[d].screen, s, strip);
        benchmark::DoNotOptimize(strip.data());
      }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PackEightStrips)->Unit(benchmark::kMicrosecond);

// The eight strips packed and sent to two loopback addresses where nothing listens: what the
// send timer's tick costs the window thread.
void BM_SendEightStripsToLoopback(benchmark::State& state) {
  auto leds = hallImages();
  leds->LEDBig[1].IPString.assign("127.0.0.2");
  leds->LEDBig[2].IPString.assign("127.0.0.3");
  InlineHandover handover;
  ManualClock clock(fromCivil(2016, 3, 5, 8, 30));
  LinkConfig config;
  config.controllerPort = 9;  // discard port; nothing listens on loopback
  DisplayLink link(*leds, handover, clock, EventPump{}, config);
  for (auto _ : state) link.SendHallImages();
  state.counters["failed"] = static_cast<double>(link.UDPC().FailedSends());
}
BENCHMARK(BM_SendEightStripsToLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelorin

BENCHMARK_MAIN();
