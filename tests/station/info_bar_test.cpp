#include "station/info_bar.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin {
namespace {

// An info bar whose connection the test switches and whose tests and fetches it counts.
struct Bar {
  bool online = true;
  std::vector<int> tests;    // tick numbers of the connection tests
  std::vector<int> fetches;  // tick numbers of the fetches
  int now = 0;
  InfoBarLogic logic{{.Internet =
                          [this] {
                            tests.push_back(now);
                            return online;
                          },
                      .RefreshInfoBar = [this] { fetches.push_back(now); }}};

  void tickTo(int last) {
    while (now < last) {
      ++now;
      logic.tick();
    }
  }
};

TEST(InfoBar, FirstTickTestsAndFetchesThenEvery61stAnd3601stTick) {
  Bar bar;
  bar.tickTo(3602);
  ASSERT_GE(bar.tests.size(), 3U);
  EXPECT_EQ(bar.tests[0], 1);
  EXPECT_EQ(bar.tests[1], 62);
  EXPECT_EQ(bar.tests[2], 123);
  EXPECT_EQ(bar.fetches, (std::vector<int>{1, 3602}));
}

TEST(InfoBar, AConnectionThatComesBackIsFetchedForAtTheNextTest) {
  Bar bar;
  bar.online = false;
  bar.tickTo(100);  // tests at 1 and 62 find nothing; the fetch of tick 1 found no connection
  EXPECT_EQ(bar.fetches, (std::vector<int>{1}));
  bar.online = true;
  bar.tickTo(200);  // the test at 123 finds it back: fetch in the same tick
  EXPECT_EQ(bar.fetches, (std::vector<int>{1, 123}));
  bar.tickTo(3723);  // and the hourly fetch counts from there: 3601 ticks later
  EXPECT_EQ(bar.fetches.back(), 123);
  bar.tickTo(3724);
  EXPECT_EQ(bar.fetches.back(), 3724);
}

TEST(InfoBar, ClickingAReadingWhileConnectedFetchesAtOnce) {
  Bar bar;
  bar.tickTo(10);
  bar.logic.clicked(InfoBarLogic::Click::Reading);
  EXPECT_EQ(bar.fetches, (std::vector<int>{1, 10}));
  bar.tickTo(11);  // nothing new: the connection was there before the click
  EXPECT_EQ(bar.fetches.size(), 2U);
  EXPECT_EQ(bar.tests.back(), 10);
  bar.tickTo(70);  // the schedule restarts as if the click's tick had been a periodic test
  EXPECT_EQ(bar.tests.back(), 10);
  bar.tickTo(71);
  EXPECT_EQ(bar.tests.back(), 71);
}

TEST(InfoBar, AClickThatFindsTheConnectionNewFetchesOnceMoreAtTheNextTick) {
  Bar bar;
  bar.online = false;
  bar.tickTo(10);
  bar.online = true;
  bar.logic.clicked(InfoBarLogic::Click::Reading);
  EXPECT_EQ(bar.fetches, (std::vector<int>{1, 10}));
  bar.tickTo(11);
  EXPECT_EQ(bar.fetches, (std::vector<int>{1, 10, 11}));
}

TEST(InfoBar, DateAndTimeClicksOnlyRestartTheSchedule) {
  Bar bar;
  bar.tickTo(30);
  bar.logic.clicked(InfoBarLogic::Click::DateOrTime);
  EXPECT_EQ(bar.tests, (std::vector<int>{1}));
  bar.tickTo(91);
  EXPECT_EQ(bar.tests, (std::vector<int>{1, 91}));
}

}  // namespace
}  // namespace pelorin
