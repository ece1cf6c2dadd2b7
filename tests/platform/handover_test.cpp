#include "platform/handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/queued_handover.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

TEST(QueuedHandover, WorkRunsOnThePumpingThreadAndTheCallerWaitsForIt) {
  QueuedHandover handover;
  std::thread::id ranOn;
  auto caller = std::async(std::launch::async,
                           [&] { return handover.runAndWait([&] { ranOn = std::this_thread::get_id(); }); });
  while (handover.runPending() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(caller.get());
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QueuedHandover, StopRequestEndsTheWaitAndTheWorkNeverRuns) {
  QueuedHandover handover;
  std::stop_source stop;
  std::atomic<bool> ran = false;
  auto caller = std::async(std::launch::async,
                           [&] { return handover.runAndWait([&] { ran = true; }, stop.get_token()); });
  std::this_thread::sleep_for(20ms);
  stop.request_stop();
  ASSERT_EQ(caller.wait_for(1s), std::future_status::ready);
  EXPECT_FALSE(caller.get());
  EXPECT_EQ(handover.runPending(), 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(handover.runAndWait([&] { ran = true; }, stop.get_token()));  // already stopped
}

TEST(QueuedHandover, ClosingRefusesWaitingAndLaterWork) {
  QueuedHandover handover;
  auto caller = std::async(std::launch::async, [&] { return handover.runAndWait([] {}); });
  std::this_thread::sleep_for(20ms);
  handover.close();
  ASSERT_EQ(caller.wait_for(1s), std::future_status::ready);
  EXPECT_FALSE(caller.get());
  EXPECT_FALSE(handover.runAndWait([] {}));
}

TEST(QueuedHandover, WorkThatThrowsStillReleasesItsCaller) {
  QueuedHandover handover;
  auto caller = std::async(std::launch::async,
                           [&] { return handover.runAndWait([] { throw std::runtime_error("x"); }); });
  bool thrown = false;
  for (int i = 0; i < 1000 && !thrown; ++i) {
    try {
      handover.runPending();
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(thrown);
  ASSERT_EQ(caller.wait_for(1s), std::future_status::ready);
  EXPECT_TRUE(caller.get());
}

}  // namespace
}  // namespace pelorin
