// Log lines fed to the window a turn at a time: order, the count of lines left out, and when a
// turn must be arranged.

#include "station/log_feed.h"

#include <gtest/gtest.h>

#include <thread>

namespace pelorin {
namespace {

// Returns the decimal strings from..to inclusive, or an empty list when from exceeds to; these
// serve both as the pushed lines and as the expected turns.
std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back(std::to_string(i));
  return v;
}

TEST(LogFeed, TurnsShowLinesInOrderAndCountWhatDidNotFit) {
  const struct {
    const char* what;
    int pushed;
    std::vector<std::vector<std::string>> turns;
  } cases[] = {
      {"fewer than a turn", 2, {numbered(1, 2)}},
      {"two turns", 4, {numbered(1, 3), numbered(4, 4)}},
      {"more than are held: the last place counts the rest",
       9,
       {numbered(1, 3), {"4", LogFeed::leftOutLine(5)}}},
  };
  for (const auto& c : cases) {
    LogFeed feed({.held = 5, .perTurn = 3});
    int arranged = 0;
    // push returns true only when a turn must be arranged, so a burst pushed before any take must
    // arrange exactly one.
    for (const auto& line : numbered(1, c.pushed)) arranged += feed.push(line) ? 1 : 0;
    EXPECT_EQ(arranged, 1) << c.what << ": one turn is arranged for a burst";
    for (std::size_t t = 0; t < c.turns.size(); ++t) {
      const LogFeed::Turn turn = feed.take();
      EXPECT_EQ(turn.lines, c.turns[t]) << c.what << ", turn " << t;
      // more is true on every turn but the last, which tells the caller to take again.
      EXPECT_EQ(turn.more, t + 1 < c.turns.size()) << c.what << ", turn " << t;
    }
    EXPECT_TRUE(feed.push("next")) << c.what << ": after the last turn the next line arranges one";
  }
}

TEST(LogFeed, LinesAfterACountAreKeptOnceThereIsRoomAgain) {
  LogFeed feed({.held = 4, .perTurn = 2});
  for (const auto& line : numbered(1, 6)) (void)feed.push(line);  // 1 2 3 [3 left out]
  EXPECT_EQ(feed.take().lines, numbered(1, 2));
  for (const auto& line : numbered(7, 9)) (void)feed.push(line);  // 7 fits, 8 and 9 are counted
  EXPECT_EQ(feed.take().lines, (std::vector<std::string>{"3", LogFeed::leftOutLine(3)}));
  const auto last = feed.take();
  EXPECT_EQ(last.lines, (std::vector<std::string>{"7", LogFeed::leftOutLine(2)}));
  EXPECT_FALSE(last.more);
}

// Four writers push 40,000 lines of 100 characters into 50 places with no take in between, so 49
// places hold lines and the last holds a count.
TEST(LogFeed, ManyWritersNeverHoldMoreThanTheLimit) {
  LogFeed feed({.held = 50, .perTurn = 10});
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&] {
      for (int i = 0; i < 10'000; ++i) (void)feed.push(std::string(100, 'x'));
    });
  for (auto& t : writers) t.join();
  std::size_t shown = 0;
  std::size_t counted = 0;
  for (LogFeed::Turn turn = feed.take();; turn = feed.take()) {
    for (const auto& line : turn.lines) {
      if (line.size() == 100) {
        ++shown;
      } else {
        // Any line that is not 100 characters long is taken as a count line, with its number read
        // after the last space.
        counted += std::stoul(line.substr(line.rfind(' ') + 1));
      }
    }
    if (!turn.more) break;
  }
  EXPECT_EQ(shown, 49U);
  // Every pushed line is either shown or counted, so none is lost or counted twice across the
  // threads.
  EXPECT_EQ(shown + counted, 40'000U);
}

}  // namespace
}  // namespace pelorin
