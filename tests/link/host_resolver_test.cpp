/*
 * Tests name lookup that never blocks its caller: HostResolver answers lookup() at once from what
 * it already knows and puts unknown names to a NameResolve function on the resolver's threads, and
 * UdpClient relies on it so that a send to a name not yet resolved is dropped and counted.
 * ScriptedNameServer holds every question on a condition variable until the test releases one
 * answer. This lets the tests count the questions in flight and check the time the caller spent.
 * settle() polls known() because the answer lands in the background after some delay.
 */
#include "link/host_resolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>

#include "link/display_link.h"
#include "support/poll_until.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// A name server the test answers by hand: each question waits until released.
struct ScriptedNameServer {
  // The mutex guards released, answer and questions, which both the resolver's threads and the
  // test thread touch; cv serves both waits: the questions waiting for release and the test
  // waiting for a count.
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  std::optional<in_addr> answer;
  int questions = 0;

  NameResolve resolver() {
    // The lambda keeps a raw this, so the tests keep the server in a shared_ptr that lives for the
    // whole test.
    return [this](const std::string&) {
      std::unique_lock lock(mutex);
      ++questions;
      cv.notify_all();
      // Once released stays true, so every later question returns the same answer at once without
      // waiting.
      cv.wait(lock, [&] { return released; });
      return answer;
    };
  }
  void release(std::optional<in_addr> a) {
    std::lock_guard lock(mutex);
    answer = a, released = true;
    cv.notify_all();
  }
  void waitQuestions(int n) {
    std::unique_lock lock(mutex);
    // wait_for gives up at the generous deadline instead of hanging, so a caller that needs an
    // exact count checks questions itself afterwards.
    cv.wait_for(lock, test::kGenerousDeadline, [&] { return questions >= n; });
  }
};

in_addr loopback(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a;
}

// Polls the resolver until the background answer has landed.
std::optional<in_addr> settle(HostResolver& r, const std::string& name) {
  std::optional<in_addr> a;
  // The assignment inside the predicate keeps the last answer polled, so on success a holds the
  // address that known() returned.
  test::pollUntil([&] { return (a = r.known(name)).has_value(); });
  return a;
}

TEST(HostResolver, ASilentNameServerNeverHoldsTheCaller) {
  const auto server = std::make_shared<ScriptedNameServer>();
  HostResolver resolver(server->resolver());
  const auto start = std::chrono::steady_clock::now();
  // The first call starts the question, which then sits blocked in the server; all 100 calls must
  // return empty with no wait, or the one-second bound fails.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(resolver.lookup("hall-one.station"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  server->waitQuestions(1);
  EXPECT_EQ(server->questions, 1);  // one question in flight, not one per send

  server->release(loopback("127.0.0.51"));
  ASSERT_TRUE(settle(resolver, "hall-one.station"));
  EXPECT_EQ(resolver.lookup("hall-one.station")->s_addr, loopback("127.0.0.51").s_addr);
}

TEST(HostResolver, AFailedNameIsReportedOnceAndAskedAgainOnlyAfterTheRetryTime) {
  // Counted on the resolver's threads, which are detached and may outlive this test's frame.
  const auto asked = std::make_shared<std::atomic<int>>(0);
  // The comma operator counts the question and then returns no address, so every question fails.
  const NameResolve failing = [asked](const std::string&) { return ++*asked, std::optional<in_addr>{}; };
  std::vector<std::string> reported;
  {
    // A retry time of one hour means this resolver never asks again during the test; the third
    // argument is told of each failed name.
    HostResolver resolver(failing, 1h, [&](const std::string& n) { reported.push_back(n); });
    EXPECT_FALSE(resolver.lookup("nowhere.invalid"));
    EXPECT_TRUE(test::pollUntil([&] {
      EXPECT_FALSE(resolver.lookup("nowhere.invalid"));
      return !reported.empty();
    }));
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(resolver.lookup("nowhere.invalid"));
  }
  EXPECT_EQ(reported, std::vector<std::string>{"nowhere.invalid"});
  // A single question despite more than a dozen lookups: while the failure is fresh, a lookup
  // answers from the failure already recorded.
  EXPECT_EQ(*asked, 1);

  *asked = 0;
  // With a zero retry time every lookup after a failure may ask again, so the count climbs to 3
  // within the polling.
  HostResolver retrying(failing, 0s);
  EXPECT_TRUE(test::pollUntil([&] {
    (void)retrying.lookup("nowhere.invalid");
    return *asked >= 3;
  }));
}

TEST(UdpClientNames, DottedQuadsNeverReachTheResolverAndNamesAreDroppedUntilResolved) {
  const auto server = std::make_shared<ScriptedNameServer>();
  const auto asked = std::make_shared<std::atomic<int>>(0);  // counted on the resolver's thread
  UdpClient client(9,
                   [asked, inner = server->resolver()](const std::string& n) { return ++*asked, inner(n); });
  const std::uint8_t bytes[] = {1, 2, 3};
  // The spaces around the dotted quad are accepted, and the address never reaches the resolver, as
  // asked stays at 1 below.
  EXPECT_TRUE(client.SendBuffer(" 127.0.0.1 ", bytes));
  // The name is unknown, so this send is dropped at once and counted in UnresolvedSends rather
  // than waiting for the answer.
  EXPECT_FALSE(client.SendBuffer("hall-two.station", bytes));
  EXPECT_EQ(client.UnresolvedSends(), 1U);
  server->waitQuestions(1);
  server->release(loopback("127.0.0.1"));
  ASSERT_TRUE(settle(client.Resolver(), "hall-two.station"));
  EXPECT_TRUE(client.SendBuffer("hall-two.station", bytes));
  EXPECT_EQ(*asked, 1);
  EXPECT_EQ(client.AddressOf("hall-two.station")->s_addr, loopback("127.0.0.1").s_addr);
}

}  // namespace
}  // namespace pelorin
