/*
 * Checks QueuedHandover. runAndWait, called from another thread, queues work and blocks, while
 * runPending runs the queued work on the calling thread and returns how many items ran. An
 * optional wake-up callback fires when work is queued, and an optional error callback receives the
 * message of work that throws. A stop request or close() ends a waiting caller with false and
 * refuses later work.
 */
#include "platform/handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/queued_handover.h"
#include "support/poll_until.h"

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

// A hand-over whose wake-up call counts the work queued, so a test knows when a caller waits.
struct CountingHandover {
  // Declared before handover, so it is constructed first; the wake-up callback that increments it
  // can then fire as soon as the handover exists.
  std::atomic<int> queued = 0;
  QueuedHandover handover{[this] { ++queued; }};
  [[nodiscard]] bool waitQueued() {
    return test::pollUntil([&] { return queued > 0; });
  }
};

TEST(QueuedHandover, StopRequestEndsTheWaitAndTheWorkNeverRuns) {
  CountingHandover counting;
  QueuedHandover& handover = counting.handover;
  std::stop_source stop;
  std::atomic<bool> ran = false;
  auto caller = std::async(std::launch::async,
                           [&] { return handover.runAndWait([&] { ran = true; }, stop.get_token()); });
  ASSERT_TRUE(counting.waitQueued());
  stop.request_stop();
  ASSERT_EQ(caller.wait_for(test::kGenerousDeadline), std::future_status::ready);
  EXPECT_FALSE(caller.get());
  // Nothing is left to run: stopping took the work out of the queue.
  EXPECT_EQ(handover.runPending(), 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(handover.runAndWait([&] { ran = true; }, stop.get_token()));  // already stopped
}

TEST(QueuedHandover, ClosingRefusesWaitingAndLaterWork) {
  CountingHandover counting;
  QueuedHandover& handover = counting.handover;
  auto caller = std::async(std::launch::async, [&] { return handover.runAndWait([] {}); });
  ASSERT_TRUE(counting.waitQueued());
  handover.close();
  ASSERT_EQ(caller.wait_for(test::kGenerousDeadline), std::future_status::ready);
  EXPECT_FALSE(caller.get());
  EXPECT_FALSE(handover.runAndWait([] {}));
}

TEST(QueuedHandover, WorkThatThrowsIsSaidOnceAndItsCallerGetsFalse) {
  std::atomic<int> queued = 0;
  // No lock is needed, because the error callback runs inside runPending on this thread.
  std::vector<std::string> said;  // on this, the pumping, thread
  QueuedHandover handover([&] { ++queued; }, [&](std::string_view what) { said.emplace_back(what); });
  auto caller = std::async(std::launch::async,
                           [&] { return handover.runAndWait([] { throw std::runtime_error("x"); }); });
  ASSERT_TRUE(test::pollUntil([&] { return queued > 0; }));
  // Work that throws still counts as run.
  EXPECT_EQ(handover.runPending(), 1);
  ASSERT_EQ(caller.wait_for(test::kGenerousDeadline), std::future_status::ready);
  EXPECT_FALSE(caller.get());
  EXPECT_EQ(said, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace pelorin
