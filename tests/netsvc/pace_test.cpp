// The token bucket that paces the console's peers, on a clock given by hand, and the shared
// pacer's waits and refusals.

#include "netsvc/pace.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Clock = TokenBucket::Clock;

TEST(TokenBucket, WaitsGrowOnlyOnceTheBurstIsSpent) {
  const Clock::time_point t0{};
  const struct {
    const char* what;
    double perSecond;
    double burst;
    std::vector<std::pair<Clock::duration, double>> takes;  // (time after t0, cost)
    Clock::duration lastWait;
  } cases[] = {
      {"within the burst", 10, 3, {{0ms, 1}, {0ms, 1}, {0ms, 1}}, 0ms},
      {"one past the burst waits one interval", 10, 3, {{0ms, 1}, {0ms, 1}, {0ms, 1}, {0ms, 1}}, 100ms},
      {"each further one waits an interval longer", 10, 2, {{0ms, 1}, {0ms, 1}, {0ms, 1}, {0ms, 1}}, 200ms},
      {"time earns tokens back", 10, 2, {{0ms, 1}, {0ms, 1}, {200ms, 1}, {200ms, 1}}, 0ms},
      {"never more than the burst is saved", 10, 2, {{0ms, 1}, {10s, 1}, {10s, 1}, {10s, 1}}, 100ms},
      {"a costly take waits for its whole cost", 100, 10, {{0ms, 10}, {0ms, 10}}, 100ms},
      {"a clock that steps back earns nothing", 10, 1, {{1s, 1}, {0ms, 1}}, 100ms},
  };
  for (const auto& c : cases) {
    TokenBucket bucket(c.perSecond, c.burst);
    Clock::duration wait{};
    for (const auto& [at, cost] : c.takes) wait = bucket.take(t0 + at, cost);
    using Ms = std::chrono::duration<double, std::milli>;
    EXPECT_NEAR(Ms(wait).count(), Ms(c.lastWait).count(), 0.01) << c.what;
  }
}

TEST(Pacer, WaitsOutItsRateRefusesPastTheDeadlineAndStopsOnRequest) {
  Pacer pacer(50, 1);  // one at once, then one every 20 ms
  const auto far = Clock::now() + 10s;
  const auto t0 = Clock::now();
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(pacer.wait({}, far));
  EXPECT_GE(Clock::now() - t0, 95ms);

  // Would have to wait past its deadline: refused at once, and the turn is not used up.
  EXPECT_FALSE(pacer.wait({}, Clock::now() + 1ms, 50));
  const auto t1 = Clock::now();
  EXPECT_TRUE(pacer.wait({}, far));
  EXPECT_LT(Clock::now() - t1, 500ms);

  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(pacer.wait(stop.get_token(), far, 20));
}

}  // namespace
}  // namespace pelorin
