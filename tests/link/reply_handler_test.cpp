#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/display_link.h"
#include "link/hex.h"
#include "link/link_texts.h"

namespace pelorin {
namespace {

using testing::fromHex;

constexpr const char* Controller1 = "127.0.0.2";
constexpr const char* Controller2 = "127.0.0.3";

struct Recorder : LinkObserver {
  std::vector<std::string> events;
  void infoReceived(int n) override { events.push_back("info " + std::to_string(n)); }
  void levelsReceived(int n) override { events.push_back("levels " + std::to_string(n)); }
  void lightReceived(int n) override { events.push_back("light " + std::to_string(n)); }
};

LightTable levels(std::uint8_t first) {
  LightTable t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(first + i);
  return t;
}

// The reply handler fed directly, as the receiver's hand-over would feed it on the window thread.
class ReplyHandlerTest : public ::testing::Test {
 protected:
  ReplyHandlerTest() {
    leds_->LEDS[1].IPString.assign(Controller1);
    leds_->LEDS[2].IPString.assign(Controller2);
    link_.SetObserver(&recorder_);
  }

  template <typename C>
  void reply(const C& bytes, const std::string& from = Controller1) {
    link_.HandleUdpData(std::span<const std::uint8_t>(bytes.data(), bytes.size()), from, "6100");
  }
  template <typename C>
  void replyCut(const C& bytes, std::size_t n, const std::string& from = Controller1) {
    link_.HandleUdpData(std::span<const std::uint8_t>(bytes.data(), n), from, "6100");
  }

  std::unique_ptr<LedBuffers> leds_ = std::make_unique<LedBuffers>();
  InlineHandover handover_;
  ManualClock clock_{fromCivil(2016, 3, 5, 8, 30)};
  DisplayLink link_{*leds_, handover_, clock_, EventPump{}};
  Recorder recorder_;
};

TEST_F(ReplyHandlerTest, ConnectReplyDuringATestStoresTheEchoedHandle) {
  for (std::uint8_t handle : {0, 200}) {
    link_.Flags().CONNECT_PROCESS = true;
    link_.Flags().CONNECT_RECEIVE = false;
    reply(buildConnectReply(handle));
    EXPECT_TRUE(link_.Flags().CONNECT_RECEIVE);
    EXPECT_EQ(link_.Flags().CONNECT_HANDLE_RECEIVE, handle);
  }
}

TEST_F(ReplyHandlerTest, ConnectReplyOutsideATestSpoilsTheHandle) {
  link_.Flags().CONNECT_HANDLE = 5;
  link_.Flags().CONNECT_RECEIVE = true;
  reply(buildConnectReply(5));
  EXPECT_FALSE(link_.Flags().CONNECT_RECEIVE);
  EXPECT_EQ(link_.Flags().CONNECT_HANDLE_RECEIVE, 251);
}

TEST_F(ReplyHandlerTest, PageRepliesCountOnlyDuringAnUpload) {
  std::array<std::uint8_t, FlashPageSize> page{};
  page.fill(0x5A);
  auto rpage = buildPPAGE(4096, page);
  std::copy_n("RPAGE", 5, rpage.begin());
  const auto ppage = fromHex("50 50 41 47 45");

  reply(ppage);
  reply(rpage);
  EXPECT_FALSE(link_.Flags().UPGRADE_RPAGE);
  EXPECT_EQ(link_.Flags().UPGRADE_PAGE[0], 0);

  link_.Flags().UPGRADE_PROCESS = true;
  reply(ppage);
  EXPECT_TRUE(link_.Flags().UPGRADE_RPAGE);
  EXPECT_TRUE(link_.Flags().UPGRADE_PROGRAMMED);
  EXPECT_FALSE(link_.Flags().UPGRADE_READ);  // a program reply never passes a read wait
  EXPECT_EQ(link_.Flags().UPGRADE_PAGE[0], 0);  // a program reply carries no page
  link_.Flags().UPGRADE_PROGRAMMED = false;

  link_.Flags().UPGRADE_RPAGE = false;
  replyCut(rpage, 265);  // one byte short: not taken
  EXPECT_FALSE(link_.Flags().UPGRADE_RPAGE);
  EXPECT_FALSE(link_.Flags().UPGRADE_READ);
  reply(rpage);
  EXPECT_TRUE(link_.Flags().UPGRADE_RPAGE);
  EXPECT_TRUE(link_.Flags().UPGRADE_READ);
  EXPECT_FALSE(link_.Flags().UPGRADE_PROGRAMMED);  // nor a read reply a program wait
  EXPECT_EQ(link_.Flags().UPGRADE_PAGE, page);
}

TEST_F(ReplyHandlerTest, BrightnessTableReplyFromController2) {
  reply(buildLevelsReply(2, levels(1)), Controller2);
  EXPECT_EQ(leds_->LEDS[2].LightLevels, levels(1));
  EXPECT_EQ(link_.UDPC().Host(), Controller2);
  EXPECT_EQ(link_.LED_Active_PWM(), 2);
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"levels 2"});
  EXPECT_EQ(LevelsCaption(2), "Poziomy jasności swiecenia na Stanowisku 2");
}

TEST_F(ReplyHandlerTest, RepliesThatWouldIndexOrSetOutOfRangeChangeNothing) {
  leds_->LEDS[1].LightLevels = levels(1);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const auto vec = [](const auto& d) { return std::vector<std::uint8_t>(d.begin(), d.end()); };
  const auto prefix = [](const auto& d, std::size_t n) {
    return std::vector<std::uint8_t>(d.begin(), d.begin() + n);
  };
  const Case cases[] = {
      {"levels of controller 0", vec(buildLevelsReply(0, levels(1)))},
      {"levels of controller 12", vec(buildLevelsReply(12, levels(1)))},
      {"level 0", vec(buildLevelsReply(1, levels(0)))},
      {"level 65", vec(buildLevelsReply(1, levels(50)))},
      {"light of controller 0", vec(buildLightReply(0, 3, 4))},
      {"light of controller 12", vec(buildLightReply(12, 3, 4))},
      {"levels one byte short", prefix(buildLevelsReply(1, levels(2)), 25)},
      {"light one byte short", prefix(buildLightReply(1, 3, 4), 17)},
      {"information cut to 40 bytes", prefix(buildInfoReply(1, sLEDInfo{9}), 40)},
      {"TEST", fromHex("54 45 53 54 01 02")},
      {"ERASE", fromHex("45 52 41 53 45")},
      {"garbage", fromHex("FF 00 12 47 50 57")},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    reply(c.bytes);
    EXPECT_EQ(leds_->LEDS[1].LightLevels, levels(1)) << c.name;
    EXPECT_EQ(leds_->LEDS[1].Light, 0) << c.name;
    EXPECT_EQ(link_.LEDInfo(), sLEDInfo{}) << c.name;
    EXPECT_EQ(link_.LED_Active_PWM(), 0) << c.name;
    EXPECT_TRUE(recorder_.events.empty()) << c.name;
  }
}

TEST_F(ReplyHandlerTest, BrightnessAndLightRepliesAreTakenForControllers1To11) {
  for (int n : {1, 11}) {
    const auto slot = static_cast<std::size_t>(n);
    reply(buildLevelsReply(static_cast<std::uint8_t>(n), levels(3)));
    reply(buildLightReply(static_cast<std::uint8_t>(n), 5, 6));
    EXPECT_EQ(leds_->LEDS[slot].LightLevels, levels(3)) << n;
    EXPECT_EQ(leds_->LEDS[slot].Light, 5) << n;
    EXPECT_EQ(link_.LED_Active_PWM(), n);
  }
}

TEST_F(ReplyHandlerTest, RepliesFromUnconfiguredAddressesAreDropped) {
  for (const char* from : {"127.0.0.9", "not an address", ""}) {
    reply(buildLevelsReply(1, levels(3)), from);
    reply(buildConnectReply(1), from);
  }
  EXPECT_EQ(leds_->LEDS[1].LightLevels, LightTable{});
  EXPECT_EQ(link_.Flags().CONNECT_HANDLE_RECEIVE, 0);
  EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(ReplyHandlerTest, LightReplyStoresLevelAndSensor) {
  reply(buildLightReply(1, 3, 777));
  EXPECT_EQ(leds_->LEDS[1].Light, 3);
  EXPECT_EQ(leds_->LEDS[1].adc_light, 777);
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"light 1"});
  EXPECT_EQ(LightLine(3), "Poziom jasności: 4");
  EXPECT_EQ(LightLine(INT32_MAX), "Poziom jasności: 2147483648");
}

TEST_F(ReplyHandlerTest, InformationReplyIsKeptAndNamesTheCurrentHost) {
  sLEDInfo info;
  info.IP = {10, 0, 0, 21};
  info.MAC = {0x00, 0x1F, 0xAB, 0, 0, 0x32};
  info.LedX = 128;
  info.LedY = 96;
  info.Hour = 8, info.Min = 30, info.Sec = 5;
  reply(buildInfoReply(2, info), Controller2);
  EXPECT_EQ(link_.LEDInfo(), info);
  EXPECT_EQ(link_.UDPC().Host(), Controller2);
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"info 2"});

  link_.UDPC().SetHost(Controller1);
  reply(buildInfoReply(200, info), Controller2);  // no such slot: kept and shown, host unchanged
  EXPECT_EQ(link_.UDPC().Host(), Controller1);
}

TEST_F(ReplyHandlerTest, OversizeReplyIsReadInItsFirstBytes) {
  const auto levelsReply = buildLevelsReply(1, levels(4));
  std::vector<std::uint8_t> big(5000, 0xEE);
  std::copy(levelsReply.begin(), levelsReply.end(), big.begin());
  reply(big);
  EXPECT_EQ(leds_->LEDS[1].LightLevels, levels(4));
}

TEST(LinkTexts, InformationLines) {
  sLEDInfo info;
  info.IP = {192, 168, 0, 7};
  info.MAC = {0x00, 0x1F, 0xAB, 0x01, 0x02, 0x32};
  const std::string_view host = "HALA-A\0junk";
  std::copy(host.begin(), host.end(), info.host.begin());
  info.version = 2, info.subvers = 5, info.firmware = 10, info.subfirmware = 1;
  info.LedX = 128, info.LedY = 96;
  info.Year = 2016, info.Month = 3, info.Day = 5, info.Hour = 8, info.Min = 30, info.Sec = 5;
  const std::array<std::string, 8> expected{
      "IP: 192.168.0.7", "MAC: 00:1F:AB:01:02:32", "HOST: HALA-A",     "FLash v 2.05",
      "Firmware v10.01", "Rozdzielczość: 128x96",  "Data: 2016-03-05", "Czas:  8:30.05"};
  EXPECT_EQ(InfoLines(info), expected);
}

}  // namespace
}  // namespace pelorin
