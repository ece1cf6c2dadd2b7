// The error log's gate on a hand-moved clock: once per failure, a bounded rate of new ones with
// the count of those held back, and a bounded memory.

#include "station/failure_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Verdict = FailureGate::Verdict;

const LocalTime kStart = fromCivil(2016, 5, 12, 10, 20, 0);

// What the gate decides for each failure of a sequence, each at its own time after the start.
struct Step {
  std::chrono::seconds at;
  std::string failure;
  Verdict verdict;
  std::size_t heldBack = 0;  // the count said before a failure that is said
};

TEST(FailureGate, SaysEachFailureOnceAtABoundedRateAndCountsWhatItHeldBack) {
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"a repeat is never said again, in any minute",
       {{0s, "a", Verdict::Say}, {1s, "a", Verdict::Repeat}, {200s, "a", Verdict::Repeat}}},
      {"beyond the rate: held back, and counted before the first line of a later minute",
       {{0s, "a", Verdict::Say},
        {1s, "b", Verdict::Say},
        {2s, "c", Verdict::HeldBack},
        {3s, "d", Verdict::HeldBack},
        {4s, "c", Verdict::HeldBack},  // the same one again is not counted twice
        {59s, "e", Verdict::HeldBack},
        {60s, "f", Verdict::Say, 3}}},
      {"a failure held back is said when it comes again after its minute",
       {{0s, "a", Verdict::Say},
        {0s, "b", Verdict::Say},
        {0s, "c", Verdict::HeldBack},
        {90s, "c", Verdict::Say, 1},
        {91s, "c", Verdict::Repeat}}},
      {"a clock set back starts a new minute",
       {{0s, "a", Verdict::Say}, {0s, "b", Verdict::Say}, {-600s, "c", Verdict::Say}}},
  };
  for (const auto& c : cases) {
    FailureGate gate({.perMinute = 2, .remembered = 10});
    for (const Step& s : c.steps) {
      const FailureGate::Admission a = gate.admit(s.failure, kStart + s.at);
      EXPECT_EQ(a.verdict, s.verdict) << c.what << ": " << s.failure << " at " << s.at.count() << " s";
      EXPECT_EQ(a.heldBack, s.heldBack) << c.what << ": " << s.failure << " at " << s.at.count() << " s";
    }
  }
}

// With no failure after a burst, the count is taken once its minute is over (a timer of the
// program asks), and at the end whatever is held.
TEST(FailureGate, TheCountOfABurstIsTakenOnceItsMinuteIsOver) {
  FailureGate gate({.perMinute = 1, .remembered = 10});
  EXPECT_FALSE(gate.minuteEnd());
  EXPECT_EQ(gate.admit("a", kStart).verdict, Verdict::Say);
  EXPECT_EQ(gate.minuteEnd(), kStart + 60s);
  EXPECT_EQ(gate.admit("b", kStart + 1s).verdict, Verdict::HeldBack);
  EXPECT_EQ(gate.admit("c", kStart + 2s).verdict, Verdict::HeldBack);
  EXPECT_TRUE(gate.holding());
  EXPECT_EQ(gate.takeHeldBack(kStart + 59s), 0U);
  EXPECT_EQ(gate.takeHeldBack(kStart + 60s), 2U);
  EXPECT_EQ(gate.takeHeldBack(kStart + 200s), 0U);
  EXPECT_FALSE(gate.holding());

  EXPECT_EQ(gate.admit("d", kStart + 201s).verdict, Verdict::Say);
  EXPECT_EQ(gate.admit("e", kStart + 202s).verdict, Verdict::HeldBack);
  EXPECT_EQ(gate.takeAllHeldBack(), 1U);
  EXPECT_FALSE(gate.holding());
}

// Only the failures met most recently are kept: one forgotten is said again, one met again stays.
TEST(FailureGate, RemembersTheFailuresMetMostRecently) {
  FailureGate gate({.perMinute = 100, .remembered = 3});
  for (const char* f : {"a", "b", "c"}) EXPECT_EQ(gate.admit(f, kStart).verdict, Verdict::Say) << f;
  EXPECT_EQ(gate.admit("a", kStart).verdict, Verdict::Repeat);  // now the most recent
  EXPECT_EQ(gate.admit("d", kStart).verdict, Verdict::Say);     // "b" is forgotten
  EXPECT_EQ(gate.admit("a", kStart).verdict, Verdict::Repeat);
  EXPECT_EQ(gate.admit("b", kStart).verdict, Verdict::Say);
}

}  // namespace
}  // namespace pelorin
