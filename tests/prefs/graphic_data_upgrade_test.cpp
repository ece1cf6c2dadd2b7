// The graphic data in memory copied into a simulated controller's flash.

#include <cstring>

#include "prefs/upgrade_fixture.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// Fixture whose SetUp fills the whole graphic data block with a position-dependent byte pattern
// and stamps version 1, subversion 2, the values the confirmation box shows as "Wersja: 1.02".
class GraphicDataUpgrade : public test::UpgradeFixture {
 protected:
  void SetUp() override {
    UpgradeFixture::SetUp();
    auto* bytes = reinterpret_cast<std::uint8_t*>(graphicData_.get());
    // The i / 4096 term shifts the pattern by one for each 4096-byte block: byte 0 is 0, while
    // byte 4096 is (53248 + 1) % 253 = 119.
    for (std::size_t i = 0; i < sizeof(sflashMono); ++i)
      bytes[i] = static_cast<std::uint8_t>((i * 13 + i / 4096) % 253);
    // Set after the fill, so these fields overwrite pattern bytes.
    graphicData_->version = 1;
    graphicData_->subvers = 2;
  }
};

TEST_F(GraphicDataUpgrade, FlashHoldsTheGraphicDataAndTheControllerIsReset) {
  // The single answer goes to the confirmation question, the first of the two boxes checked below.
  boxes_.answers = {MessageAnswer::Yes};
  const auto outcome = actions_->UpgradeFlashSPI();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->result, UploadResult::Succeeded) << outcome->message;
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[0].title, "Uaktualnienie danych wyświetlacza");
  EXPECT_EQ(
      boxes_.shown[0].text,
      "Dane graficzne pochodzą z pliku operacyjnego programu o nazwie Flash.zbr\nCzy chcesz uaktualnić dane "
      "graficzne wyświatlacza?\nWersja: 1.02");
  EXPECT_EQ(boxes_.shown[1].text, kUploadSucceeded);
  expectRestored();

  // Erase rounds r = 2..511 go to sector r div 2, so every sector twice in a row; four sends at
  // most per page and datagram; the closing reset, never UPGRADE.
  std::vector<std::string> expected{"CONNECT"};
  // 510 erase rounds: r = 2 and 3 both give 4096, and r = 511 gives 255 * 4096 = 1044480.
  for (std::uint32_t r = 2; r <= 511; ++r) expected.push_back("ERASE " + std::to_string(r / 2 * 4096));
  // Pages start at 16, address 4096, so the first 4096 bytes are never programmed; each of the
  // 4080 pages is written and then read back.
  for (std::uint32_t p = 16; p <= 4095; ++p) {
    expected.push_back("PPAGE " + std::to_string(p * 256));
    expected.push_back("RPAGE " + std::to_string(p * 256));
  }
  expected.push_back("RESET");
  awaitRestarts(1, 1);
  EXPECT_EQ(sent(sim(1)), expected);
  EXPECT_EQ(sim(1).upgrades(), 0);
  EXPECT_EQ(sim(1).resets(), 1);
  // One 150 ms pause per erase round and one 50 ms pause per page, in that order.
  std::vector<int> pauses(510, 150);
  pauses.insert(pauses.end(), 4080, 50);
  EXPECT_EQ(sleeps_, pauses);
  EXPECT_EQ(scales_,
            (std::map<Gauge, int>{{Gauge::Erase, 255}, {Gauge::Program, 4095}, {Gauge::Read, 4095}}));
  EXPECT_EQ(gauges_,
            (std::map<Gauge, int>{{Gauge::Erase, 255}, {Gauge::Program, 4095}, {Gauge::Read, 4095}}));

  const auto flash = sim(1).flash();
  const auto* data = reinterpret_cast<const std::uint8_t*>(graphicData_.get());
  // The untouched first 4096 bytes must still hold the simulator's initial contents.
  for (std::uint32_t a = 0; a < 4096; ++a)
    ASSERT_EQ(flash[a], sim::SimControllerConfig::initialFlashByte(a)) << "controller head at " << a;
  for (std::size_t a = 4096; a < GraphicDataSent; ++a) ASSERT_EQ(flash[a], data[a]) << "at " << a;
  // Everything past the sent data stays as erased flash.
  for (std::size_t a = GraphicDataSent; a < ControllerFlashSize; ++a) ASSERT_EQ(flash[a], 0xFF) << "at " << a;
  EXPECT_TRUE(sim(1).refusedWrites().empty());
}

TEST_F(GraphicDataUpgrade, ReadNeverAnsweredEndsAfterFourSends) {
  // Every read-back is lost, so the first page never confirms.
  sim(1).setWordFault(Word::RPage, {.loseEvery = 1});
  boxes_.answers = {MessageAnswer::Yes};
  const auto outcome = actions_->UpgradeFlashSPI();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->result, UploadResult::TimedOut);
  EXPECT_EQ(boxes_.shown.back().text, std::string(kUploadTimedOut) + test::UpgradeAddresses[0]);
  expectRestored();
  awaitRestarts(1, 1);
  const auto sends = sent(sim(1));
  // The page is written once but read four times before the upload gives up; the reset still
  // follows.
  EXPECT_EQ(count(sends, "PPAGE 4096"), 1u);
  EXPECT_EQ(count(sends, "RPAGE 4096"), 4u);
  EXPECT_EQ(sends.back(), "RESET");
  EXPECT_EQ(sim(1).upgrades(), 0);
}

TEST_F(GraphicDataUpgrade, RefusedWithoutGraphicDataOrAnAnswer) {
  // Without graphic data, refused before any window change.
  graphicDataLoaded_ = false;
  EXPECT_FALSE(actions_->UpgradeFlashSPI());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, kGraphicDataMissing);
  EXPECT_TRUE(events_.empty());

  graphicDataLoaded_ = true;
  boxes_ = {};
  // A "No" answer leaves only the connection test's CONNECT sent.
  boxes_.answers = {MessageAnswer::No};
  EXPECT_FALSE(actions_->UpgradeFlashSPI());
  EXPECT_EQ(events_,
            (std::vector<std::string>{"automatic box unticked", "lamps grey", "automatic box unticked"}))
      << "the window was never disabled, the lamps left as the test drew them";
  EXPECT_EQ(sent(sim(1)), (std::vector<std::string>{"CONNECT"}));
}

}  // namespace
}  // namespace pelorin
