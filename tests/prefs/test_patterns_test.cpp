// Test patterns: the frames of the effects, the brightness sweep, the picture sampling and what
// reaches simulated controllers 1..3 on loopback (127.0.0.81..83, also the image addresses of
// hall displays 1 and 2).

#include "prefs/test_patterns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/queued_handover.h"
#include "sim_controller.h"
#include "support/loopback_link.h"
#include "support/sim_marker.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
constexpr std::array<const char*, 3> Addresses{"127.0.0.81", "127.0.0.82", "127.0.0.83"};

std::string wordOf(const std::vector<std::uint8_t>& bytes) { return sim::leadingWord(bytes); }

// With the board 128 by 48, as the board-sized picture below is, board pixel (x, y) must read
// picture pixel (2x, 2y); the last one, (127, 47), reads (254, 94), which is still inside and
// even.
TEST(SamplePicture, TakesEverySecondPixelOfADoubleSizePictureStartingAtZero) {
  // Lit only at even columns and rows: every sample must hit one.
  BoardScreen out{};
  SamplePicture(
      256, 96, [](int x, int y) { return x % 2 == 0 && y % 2 == 0 ? 255 : 0; }, out);
  // Any read at an odd column or row returns 0 and leaves that pixel dark, so a failing position
  // names the pixel that sampled off the grid.
  for (int x = 0; x < LEDX; ++x)
    for (int y = 0; y < LEDY; ++y) ASSERT_EQ(out[x][y], PictureLit) << x << "," << y;
}

TEST(SamplePicture, CopiesABoardSizedPicturePixelForPixelOnRedAlone) {
  // Red 128 or more lights, 127 does not; green and blue never count.
  const auto red = [](int x, int y) { return (x * 7 + y * 3) % 5 == 0 ? 128 : 127; };
  BoardScreen out{};
  SamplePicture(128, 48, red, out);
  for (int x = 0; x < LEDX; ++x)
    for (int y = 0; y < LEDY; ++y) ASSERT_EQ(out[x][y] != 0, red(x, y) >= 128) << x << "," << y;
}

TEST(SamplePicture, PositionsPastTheEdgeOfASmallPictureReadItsLastPixel) {
  // 64 x 24: column position 127 * 0.5 = 63.5 rounds to 64, one past the last column.
  std::vector<std::pair<int, int>> reads;
  BoardScreen out{};
  SamplePicture(
      64, 24,
      [&](int x, int y) {
        // Every read is recorded so the loop below can prove that none fell outside the 64 by 24
        // picture.
        reads.emplace_back(x, y);
        // Only the far corner is lit, so a lit (127, 47) shows that the out-of-range read was
        // moved onto that corner.
        return x == 63 && y == 23 ? 255 : 0;
      },
      out);
  for (auto [x, y] : reads) {
    ASSERT_TRUE(x >= 0 && x < 64 && y >= 0 && y < 24) << x << "," << y;
  }
  EXPECT_EQ(out[127][47], PictureLit);  // clamped to the corner pixel
  // Picture pixel (0, 0) is dark, so position 0 was read in place and not moved.
  EXPECT_EQ(out[0][0], 0);
}

// Three simulated controllers, a display link sending to them, and TestPatterns driven through
// hooks that stand in for the window; the fields below record what the hooks were asked to do.
class TestPatternsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sims_ = test::startControllers(*leds_, Addresses, test::HallDisplays::FirstTwo);
    ASSERT_EQ(sims_.size(), 3u);
    // Each controller's own level table holds its number, so controller 2's table is sixteen twos;
    // the stop test checks for that value to see the table restored.
    for (int n = 1; n <= 2; ++n) leds_->LEDS[n].LightLevels.fill(static_cast<std::uint8_t>(n));
    // The pump runs pending handovers, and its wait does nothing, so a counted wait never blocks.
    EventPump pump{[this] { handover_.runPending(); }, [] {}};
    // Only sends are looked at: the link's receiver is not started.
    link_ = std::make_unique<DisplayLink>(*leds_, handover_, clock_, pump, test::loopbackLink(sims_));

    TestPatterns::Hooks hooks;
    hooks.allDisplays = [this] { return all_; };
    hooks.levelIndex = [this] { return levelIndex_; };
    // The timer is modelled by interval_ alone: nonzero means running at that period in ms, zero
    // means stopped.
    hooks.startTimer = [this](int ms) { interval_ = ms; };
    hooks.stopTimer = [this] { interval_ = 0; };
    hooks.timerActive = [this] { return interval_ != 0; };
    hooks.setStartEnabled = [this](bool on) { startEnabled_ = on; };
    hooks.drawText = [this](HallScreen&, int x, int y) { textAt_.emplace_back(x, y); };
    hooks.random = [] { return 75; };  // row 75 % 70 = 5
    hooks.message = [this](const std::string& text) { messages_.push_back(text); };
    patterns_ = std::make_unique<TestPatterns>(*link_, *leds_, hooks);
  }

  // The hall screen the effects draw into; FrameTable checks it after each tick.
  [[nodiscard]] const HallScreen& hall() const { return leds_->LEDBig[TestSlot].screen; }

  // Datagrams controller n received, after waiting for at least `count`.
  std::vector<std::vector<std::uint8_t>> got(int n, std::size_t count) {
    auto& s = *sims_[static_cast<std::size_t>(n - 1)];
    // On timeout this fails the test but still returns what arrived, so the size assertions that
    // follow show the shortfall.
    EXPECT_TRUE(s.waitForCount(count, 2s)) << "controller " << n;
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& d : s.received()) out.push_back(d.bytes);
    return out;
  }
  std::vector<std::string> words(int n, std::size_t count) {
    std::vector<std::string> w;
    for (const auto& d : got(n, count)) w.push_back(wordOf(d));
    return w;
  }
  // What controller s received, but the marker sent through the link's socket after everything
  // the link sent so far, once that marker arrived: nothing the link sent before it is missing.
  std::size_t receivedSoFar(const sim::SimController& s) {
    EXPECT_TRUE(test::markerThroughLink(*link_, s)) << s.address();
    return test::receivedButMarkers(s).size();
  }

  ManualClock clock_{fromCivil(2016, 5, 12, 10, 0)};
  std::unique_ptr<LedBuffers> leds_ = std::make_unique<LedBuffers>();
  QueuedHandover handover_;
  std::vector<std::unique_ptr<sim::SimController>> sims_;
  std::unique_ptr<DisplayLink> link_;
  std::unique_ptr<TestPatterns> patterns_;
  bool all_ = false;
  // The level sent is this index plus one: 11 gives the twelves of the first test, and 61 gives
  // the 62 that opens the sweep.
  int levelIndex_ = 11;
  int interval_ = 0;
  bool startEnabled_ = true;
  std::vector<std::pair<int, int>> textAt_;
  std::vector<std::string> messages_;
};

TEST_F(TestPatternsTest, ZapalSendsTheLevelThenFourLitStripsAndLeavesStartDisabled) {
  patterns_->SetTestNumber(1);
  patterns_->bStartClick();
  // START of the static test sends the level table and then four strips, five datagrams in all.
  const auto d = got(1, 5);
  ASSERT_EQ(d.size(), 5u);
  // SPWMTAB: controller number at byte 7, sixteen levels "12" from byte 10.
  ASSERT_EQ(d[0].size(), 26u);
  EXPECT_EQ(wordOf(d[0]), "SPWMTAB");
  EXPECT_EQ(d[0][7], 1);
  for (std::size_t i = 10; i < 26; ++i) EXPECT_EQ(d[0][i], 12) << i;
  EXPECT_EQ((std::vector<std::string>{wordOf(d[1]), wordOf(d[2]), wordOf(d[3]), wordOf(d[4])}),
            (std::vector<std::string>{"ASCREEN", "BSCREEN", "CSCREEN", "DSCREEN"}));
  // The simulator's picture assembled from the four strips: every pixel must be lit.
  const HallScreen image = sims_[0]->image();
  for (const auto& column : image)
    for (auto px : column) ASSERT_NE(px, 0);
  // A static pattern is finished after START: the button stays disabled, no effect runs and no
  // timer was started.
  EXPECT_FALSE(startEnabled_);
  EXPECT_FALSE(patterns_->Test.RUN);
  EXPECT_EQ(interval_, 0);
}

// Frames of the timed effects, tick by tick from a given phase.
struct FrameCase {
  const char* name;
  // typ is the effect, pos the phase put into Test.pos before START, interval the timer period
  // START must set, and ticks the number of timer calls to check.
  int typ;
  int pos;
  int interval;
  // Checks frame `tick` (0 = the first tick after START).
  std::function<void(const HallScreen&, int tick, const std::vector<std::pair<int, int>>& text)> check;
  int ticks;
};

class FrameTable : public TestPatternsTest, public ::testing::WithParamInterface<FrameCase> {};

// Each case targets controller 1, sets effect and phase, and expects START to start the timer at
// the case's period; each tick then redraws the hall screen.
TEST_P(FrameTable, FramesFollowThePhase) {
  const FrameCase& c = GetParam();
  patterns_->SetTestNumber(1);
  patterns_->cbEffectChange(c.typ);
  patterns_->Test.pos = c.pos;
  patterns_->bStartClick();
  EXPECT_EQ(interval_, c.interval);
  EXPECT_TRUE(patterns_->Test.RUN);
  for (int tick = 0; tick < c.ticks; ++tick) {
    SCOPED_TRACE(tick);
    patterns_->TimerTestTimer();
    c.check(hall(), tick, textAt_);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Effects, FrameTable,
    ::testing::Values(
        FrameCase{"DiagonalLinesShiftRightAndRepeatAfterEight", effect::Skosne_linie, 0, 250,
                  [](const HallScreen& s, int tick, const auto&) {
                    // A pixel is lit where x - y - shift is a non-negative multiple of 8: tick 0
                    // lights the diagonal x == y, tick 1 moves it one column right, and tick 8 is
                    // tick 0 again.
                    const int shift = tick % 8;
                    for (int x = 0; x < LEDBIGX; ++x)
                      for (int y = 0; y < cLEDBIGY; ++y)
                        ASSERT_EQ(s[x][y] != 0, x >= y + shift && (x - y - shift) % 8 == 0) << x << "," << y;
                  },
                  9},
        FrameCase{"BlinkIsDarkFirstFromPhaseZero", effect::Mrugaj_1s, 0, 1000,
                  [](const HallScreen& s, int tick, const auto&) {
                    // From phase 0, tick 0 is dark, tick 1 lit and tick 2 dark.
                    const bool lit = tick % 2 == 1;
                    for (const auto& column : s)
                      for (auto px : column) ASSERT_EQ(px != 0, lit);
                  },
                  3},
        FrameCase{"ScrollingTextLeavesAtTheBottomAndComesBackAbove", effect::Scroll_TEST, 126, 30,
                  [](const HallScreen&, int tick, const auto& text) {
                    const std::array<int, 4> rows{127, 128, -48, -47};
                    // START draws no text: after tick t exactly t + 1 draws are recorded.
                    ASSERT_EQ(text.size(), static_cast<std::size_t>(tick + 1));
                    // From phase 126 the row goes 127, then 128, then jumps to -48 and goes on
                    // down, always at column 0.
                    EXPECT_EQ(text.back(), (std::pair<int, int>{0, rows[static_cast<std::size_t>(tick)]}));
                  },
                  4}),
    [](const auto& param) { return std::string(param.param.name); });

// The sweep turns at both ends: levels sent by START and then by each tick.
struct SweepCase {
  int levelIndex;
  int dir;
  std::vector<int> levels;
};

TEST_F(TestPatternsTest, SweepTurnsAtTheTopAndTheBottom) {
  const std::vector<SweepCase> cases{
      {61, 1, {62, 63, 64, 63, 62}},  // upward: 64 is sent once, then down
      {63, 1, {64, 63, 62}},          // started from the top while upward
      {2, -1, {3, 2, 1, 2, 3}},       // downward: 1 is sent once, then up
      {4, 0, {5, 5, 6}},              // first sweep after the start: the chosen level once more
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levelIndex);
    // Only this case's sends are counted, and textAt_ starts empty so its front is this case's
    // first draw.
    sims_[1]->clearReceived();
    textAt_.clear();
    patterns_->SetTestNumber(2);
    patterns_->cbEffectChange(effect::Jasnosc);
    patterns_->Test.dir = c.dir;
    levelIndex_ = c.levelIndex;
    patterns_->bStartClick();
    EXPECT_EQ(interval_, 1000);
    // START sends one level and each tick sends one more, so {61, 1, {62, 63, 64, 63, 62}} needs
    // four ticks.
    const int ticks = static_cast<int>(c.levels.size()) - 1;
    for (int tick = 0; tick < ticks; ++tick) patterns_->TimerTestTimer();
    std::vector<int> levels;
    // At least one datagram for START and five for each tick are awaited; only the level tables
    // are read.
    for (const auto& d : got(2, static_cast<std::size_t>(1 + 5 * ticks)))
      if (wordOf(d) == "SPWMTAB") {
        // A table carries one level sixteen times, in bytes 10 to 25, so byte 10 stands for all of
        // them.
        for (std::size_t i = 11; i < 26; ++i) ASSERT_EQ(d[i], d[10]);
        levels.push_back(d[10]);
      }
    EXPECT_EQ(levels, c.levels);
    ASSERT_FALSE(textAt_.empty());
    EXPECT_EQ(textAt_.front(), (std::pair<int, int>{0, 5}));  // the text's row from the random source
    // The next case's START then begins with no effect running.
    patterns_->Test.RUN = false;
  }
}

TEST_F(TestPatternsTest, WithoutATargetStartAndPicturesShowTheMessageAndSendNothing) {
  // No test number was set, so no display is chosen.
  EXPECT_FALSE(patterns_->TargetChosen());
  patterns_->bStartClick();
  patterns_->cbJasnoscChange(3);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], "Wybierz wyświetlacz klikając na prostokąt Stanowisko w sekcji Test połączenia");
  EXPECT_TRUE(startEnabled_);
  EXPECT_FALSE(patterns_->Test.RUN);
  // The marker behind everything the link sent shows that no controller got a datagram.
  for (auto& s : sims_) EXPECT_EQ(receivedSoFar(*s), 0u) << s->address();
}

TEST_F(TestPatternsTest, TheClockDisplayAsTargetGetsNothingWhileTheTimerRuns) {
  // Number 3 is the clock display: the timer still starts at the effect's period, yet no datagram
  // goes out.
  patterns_->SetTestNumber(3);
  patterns_->cbEffectChange(effect::Skosne_linie);
  patterns_->bStartClick();
  patterns_->TimerTestTimer();
  EXPECT_EQ(interval_, 250);
  for (auto& s : sims_) EXPECT_EQ(receivedSoFar(*s), 0u) << s->address();
}

TEST_F(TestPatternsTest, StopSendsADarkPictureToTheTargetThenThePush) {
  patterns_->SetTestNumber(2);
  patterns_->cbEffectChange(effect::Mrugaj_1s);
  patterns_->bStartClick();
  patterns_->TimerTestTimer();
  // Everything sent so far is waited for and then cleared, so only what STOP sends remains.
  for (int n : {0, 1}) {
    (void)receivedSoFar(*sims_[static_cast<std::size_t>(n)]);
    sims_[static_cast<std::size_t>(n)]->clearReceived();
  }
  patterns_->bStopClick();
  EXPECT_TRUE(startEnabled_);
  EXPECT_FALSE(patterns_->Test.RUN);
  EXPECT_EQ(interval_, 0);
  const auto d = got(2, 7);
  ASSERT_EQ(d.size(), 7u);
  EXPECT_EQ(wordOf(d[0]), "SCREEN");
  ASSERT_EQ(d[0].size(), BoardImageLength);
  // Bytes from 10 on are the picture; all zero means dark.
  for (std::size_t i = 10; i < d[0].size(); ++i) ASSERT_EQ(d[0][i], 0);
  EXPECT_EQ((std::vector<std::string>{wordOf(d[1]), wordOf(d[3]), wordOf(d[5])}),
            (std::vector<std::string>{"SPWMTAB", "SDTI", "SHOWNOP"}));
  EXPECT_EQ(d[1][10], 2);  // the controller's own table again
  // Controller 1 gets no picture, only each of the three commands twice in a row.
  EXPECT_EQ(words(1, 6),
            (std::vector<std::string>{"SPWMTAB", "SPWMTAB", "SDTI", "SDTI", "SHOWNOP", "SHOWNOP"}));
}

TEST_F(TestPatternsTest, StopBeforeUploadStopsOnlyARunningEffect) {
  patterns_->SetTestNumber(1);
  // With no effect running this sends nothing at all.
  patterns_->StopBeforeUpload();
  EXPECT_EQ(receivedSoFar(*sims_[0]), 0u);
  sims_[0]->clearReceived();  // the marker
  patterns_->cbEffectChange(effect::Scroll_TEST);
  patterns_->bStartClick();
  patterns_->StopBeforeUpload();
  EXPECT_EQ(interval_, 0);
  EXPECT_FALSE(patterns_->Test.RUN);
  // After what START sent, the second datagram is the dark picture.
  EXPECT_EQ(words(1, 2)[1], "SCREEN");
}

TEST_F(TestPatternsTest, PictureGoesAsScreenToCommandAddressesOneTwoOneTwoWithAllDisplays) {
  all_ = true;
  // A 128 by 48 picture with its first 8 columns lit, sent to controllers 1 and 2 twice each.
  patterns_->ShowPicture(128, 48, [](int x, int) { return x < 8 ? 255 : 0; });
  const auto one = got(1, 2), two = got(2, 2);
  ASSERT_EQ(one.size(), 2u);
  ASSERT_EQ(two.size(), 2u);
  for (const auto& d : {one[0], one[1], two[0], two[1]}) {
    EXPECT_EQ(wordOf(d), "SCREEN");
    EXPECT_EQ(d[10], 0xFF);  // first 8 columns of row 0 lit, leftmost in bit 7
    EXPECT_EQ(d[11], 0x00);
  }
  // Controller 3 is never sent the picture.
  EXPECT_EQ(receivedSoFar(*sims_[2]), 0u);
}

TEST_F(TestPatternsTest, LevelWithAllDisplaysGoesToOneAndTwo) {
  all_ = true;
  patterns_->cbJasnoscChange(30);
  for (int n : {1, 2}) {
    const auto d = got(n, 1);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0][7], n);
    // Level 30 goes out as 31 in the last of the sixteen levels, again the index plus one, and
    // byte 7 holds each controller's own number.
    EXPECT_EQ(d[0][25], 31);
  }
}

TEST_F(TestPatternsTest, TestInitResetsTheGroupButKeepsTheEffect) {
  patterns_->cbEffectChange(effect::Scroll_TEST);
  // Every field is set away from its reset value, so each one the reset touches shows in the
  // comparison below.
  patterns_->Test = {effect::Scroll_TEST, 40, true, 2, 17, -1};
  interval_ = 30;
  patterns_->TestInit();
  const sTest t = patterns_->Test;
  EXPECT_EQ((std::array<int, 6>{t.Typ, t.Jasnosc, t.RUN, t.nr, t.pos, t.dir}),
            (std::array<int, 6>{effect::Scroll_TEST, 12, 0, 0, 0, 1}));
  // The reset also stops the timer.
  EXPECT_EQ(interval_, 0);
}

}  // namespace
}  // namespace pelorin
