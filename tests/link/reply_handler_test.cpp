/*
 * Tests the reply handler by feeding datagrams straight into HandleUdpData with an InlineHandover
 * and an empty EventPump, then checking what it stores in LedBuffers and the link's flags, which
 * controller becomes the current host and the active brightness slot, and what the observer is
 * told. Replies are made with the build helpers or from hex dumps and come from the address
 * configured for controller 1 or 2, unless a test means them to come from an unknown sender. The
 * cases cover connect and page replies, which count only under their flags, replies cut short or
 * oversize, controller numbers out of range, and brightness levels outside 1..64 with their
 * report. They also check the caption and line texts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/display_link.h"
#include "link/hex.h"
#include "link/link_texts.h"

namespace pelorin {
namespace {

using testing::fromHex;

// Configured as the addresses of controllers 1 and 2; any other sender's replies are dropped.
constexpr const char* Controller1 = "127.0.0.2";
constexpr const char* Controller2 = "127.0.0.3";

// Records each observer call with its controller number, in order, so that a test can check both
// which calls came and that none came twice.
struct Recorder : LinkObserver {
  std::vector<std::string> events;
  void infoReceived(int n) override { events.push_back("info " + std::to_string(n)); }
  void levelsReceived(int n) override { events.push_back("levels " + std::to_string(n)); }
  void lightReceived(int n) override { events.push_back("light " + std::to_string(n)); }
};

// Sixteen consecutive levels from first on, wrapping as bytes: levels(200) gives 200..215.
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
  }

  template <typename C>
  void reply(const C& bytes, const std::string& from = Controller1) {
    // "6100" stands as the sender's port; the handler checks only the sender address in these
    // tests.
    link_.HandleUdpData(std::span<const std::uint8_t>(bytes.data(), bytes.size()), from, "6100");
  }
  // Hands over only the first n bytes, as a datagram cut short in transit would arrive.
  template <typename C>
  void replyCut(const C& bytes, std::size_t n, const std::string& from = Controller1) {
    link_.HandleUdpData(std::span<const std::uint8_t>(bytes.data(), n), from, "6100");
  }

  std::unique_ptr<LedBuffers> leds_ = std::make_unique<LedBuffers>();
  InlineHandover handover_;
  ManualClock clock_{fromCivil(2016, 3, 5, 8, 30)};
  DisplayLink link_{*leds_, handover_, clock_, EventPump{}};
  Recorder recorder_;
  // Declared last, so the observer is detached before recorder_ and link_ are destroyed.
  const Attachment observed_ = link_.AttachObserver(recorder_);
};

TEST_F(ReplyHandlerTest, ConnectReplyDuringATestStoresTheEchoedHandle) {
  // A handle of 0 is stored and flagged too, so a received 0 cannot mean no reply.
  for (std::uint8_t handle : {0, 200}) {
    link_.Flags().CONNECT_PROCESS = true;
    link_.Flags().CONNECT_RECEIVE = false;
    reply(buildConnectReply(handle));
    EXPECT_TRUE(link_.Flags().CONNECT_RECEIVE);
    EXPECT_EQ(link_.Flags().CONNECT_HANDLE_RECEIVE, handle);
  }
}

// A connect reply with no test in progress clears CONNECT_RECEIVE and overwrites the received
// handle with 251, even when it echoes the expected handle.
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
  // A program buffer with its word replaced serves as a read reply carrying the page.
  std::copy_n("RPAGE", 5, rpage.begin());
  const auto ppage = fromHex("50 50 41 47 45");

  // Outside an upload neither page reply sets a flag or touches the stored page.
  reply(ppage);
  reply(rpage);
  EXPECT_FALSE(link_.Flags().UPGRADE_RPAGE);
  EXPECT_EQ(link_.Flags().UPGRADE_PAGE[0], 0);

  link_.Flags().UPGRADE_PROCESS = true;
  reply(ppage);
  EXPECT_TRUE(link_.Flags().UPGRADE_RPAGE);
  EXPECT_TRUE(link_.Flags().UPGRADE_PROGRAMMED);
  EXPECT_FALSE(link_.Flags().UPGRADE_READ);     // a program reply never passes a read wait
  EXPECT_EQ(link_.Flags().UPGRADE_PAGE[0], 0);  // a program reply carries no page
  // Cleared so the read reply below can be seen not to set it.
  link_.Flags().UPGRADE_PROGRAMMED = false;

  link_.Flags().UPGRADE_RPAGE = false;
  // The full read reply is 266 bytes; unlike the other replies, a page reply is taken only when it
  // arrives whole.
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
  // A brightness reply moves the current host to its sender and makes its controller the active
  // slot.
  EXPECT_EQ(link_.UDPC().Host(), Controller2);
  EXPECT_EQ(link_.LED_Active_PWM(), 2);
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"levels 2"});
  EXPECT_EQ(LevelsCaption(2), "Poziomy jasności swiecenia na Stanowisku 2");
}

// Replies cut short, carrying levels a table should not hold, or naming no controller, each on a
// fresh link whose controller 1 holds the levels 1..16. A reply whose word and head came whole is
// read with what it lacks as 0 and taken, but for brightness levels outside 1..64: there the old
// level stays. The rest change nothing.
TEST(ReplyHandler, ShortAndOutOfRangeRepliesTakeWhatTheyHoldWithinItsRange) {
  // vec copies a reply whole and prefix keeps its first n bytes, as a datagram cut short would
  // arrive.
  const auto vec = [](const auto& d) { return std::vector<std::uint8_t>(d.begin(), d.end()); };
  const auto prefix = [](const auto& d, std::size_t n) {
    return std::vector<std::uint8_t>(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n));
  };
  const LightTable kept = levels(1);
  LightTable outOfRange = levels(5);
  // 0, 65 and 255 lie outside 1..64, so those three positions keep the old levels 1, 2 and 16.
  outOfRange[0] = 0, outOfRange[1] = 65, outOfRange[15] = 255;
  LightTable outOfRangeKept = levels(5);
  outOfRangeKept[0] = 1, outOfRangeKept[1] = 2, outOfRangeKept[15] = 16;
  LightTable firstThree = kept;
  firstThree[0] = 5, firstThree[1] = 6, firstThree[2] = 7;
  sLEDInfo record;
  record.version = 2, record.LedX = 128, record.IP = {10, 0, 0, 21};
  const std::string_view host = "HALA-A-WSCHODNIA";
  std::copy(host.begin(), host.end(), record.host.begin());
  record.Year = 2016, record.Month = 3, record.Day = 5, record.Hour = 8, record.Min = 30, record.Sec = 5;
  // A 40-byte datagram carries 30 record bytes after its 10-byte head.
  sLEDInfo cut40 = record;  // datagram bytes 10..39: the record up to host byte 11
  std::fill(cut40.host.begin() + 12, cut40.host.end(), std::uint8_t{0});
  cut40.Year = 0, cut40.Month = 0, cut40.Day = 0, cut40.Hour = 0, cut40.Min = 0, cut40.Sec = 0;

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> events;  // what the windows are told
    LightTable levels1;               // LEDS[1] afterwards
    std::int32_t light1, adc1;
    sLEDInfo info;
    int activePwm;
    bool hostMoved;  // controller 1 became the current host
  };
  const auto levelsCut = [&](std::size_t n) { return prefix(buildLevelsReply(1, levels(5)), n); };
  // The light value is 0x01020304 and the sensor reading 0x0A0B0C0D; cut to 16 bytes, only the
  // sensor's two low bytes arrive, giving 0x0C0D, so they come first.
  const auto lightCut = [&](std::size_t n) { return prefix(buildLightReply(1, 0x01020304, 0x0A0B0C0D), n); };
  const auto infoCut = [&](std::size_t n) { return prefix(buildInfoReply(1, record), n); };
  const std::vector<std::string> none, levels1{"levels 1"}, light1{"light 1"}, info1{"info 1"};
  // clang-format off
  const Case cases[] = {
      // Taken as they stand.
      {"levels 0, 65 and 255", vec(buildLevelsReply(1, outOfRange)), levels1, outOfRangeKept, 0, 0, {}, 1, true},
      {"levels cut after level 3", levelsCut(13), levels1, firstThree, 0, 0, {}, 1, true},
      {"levels cut to the head", levelsCut(10), levels1, kept, 0, 0, {}, 1, true},
      {"light cut inside the adc", lightCut(16), light1, kept, 0x01020304, 0x0C0D, {}, 0, false},
      {"light cut to the head", lightCut(10), light1, kept, 0, 0, {}, 0, false},
      {"information of 40 bytes", infoCut(40), info1, kept, 0, 0, cut40, 0, true},
      {"information to the head", infoCut(10), info1, kept, 0, 0, {}, 0, true},
      // Not taken.
      {"levels cut in the head", levelsCut(9), none, kept, 0, 0, {}, 0, false},
      {"light cut in the head", lightCut(9), none, kept, 0, 0, {}, 0, false},
      {"information in the head", infoCut(9), none, kept, 0, 0, {}, 0, false},
      {"word cut", fromHex("47 50 57 4D 54 41"), none, kept, 0, 0, {}, 0, false},
      {"levels of controller 0", vec(buildLevelsReply(0, levels(5))), none, kept, 0, 0, {}, 0, false},
      {"levels of controller 12", vec(buildLevelsReply(12, levels(5))), none, kept, 0, 0, {}, 0, false},
      {"light of controller 0", vec(buildLightReply(0, 3, 4)), none, kept, 0, 0, {}, 0, false},
      {"light of controller 12", vec(buildLightReply(12, 3, 4)), none, kept, 0, 0, {}, 0, false},
      {"TEST", fromHex("54 45 53 54 01 02"), none, kept, 0, 0, {}, 0, false},
      {"ERASE", fromHex("45 52 41 53 45"), none, kept, 0, 0, {}, 0, false},
      {"garbage", fromHex("FF 00 12 47 50 57"), none, kept, 0, 0, {}, 0, false},
      {"empty", {}, none, kept, 0, 0, {}, 0, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs on a fresh link, so no case leaves state for the next.
    auto leds = std::make_unique<LedBuffers>();
    leds->LEDS[1].IPString.assign(Controller1);
    leds->LEDS[1].LightLevels = kept;
    InlineHandover handover;
    ManualClock clock{fromCivil(2016, 3, 5, 8, 30)};
    DisplayLink link{*leds, handover, clock, EventPump{}};
    Recorder recorder;
    const Attachment observed = link.AttachObserver(recorder);
    // The handler receives the bytes from controller 1's configured address, so only the bytes
    // decide whether a reply is taken.
    link.HandleUdpData(c.bytes, Controller1, "6100");
    EXPECT_EQ(recorder.events, c.events);
    EXPECT_EQ(leds->LEDS[1].LightLevels, c.levels1);
    EXPECT_EQ(leds->LEDS[1].Light, c.light1);
    EXPECT_EQ(leds->LEDS[1].adc_light, c.adc1);
    EXPECT_EQ(link.LEDInfo(), c.info);
    EXPECT_EQ(link.LED_Active_PWM(), c.activePwm);
    // Levels and information replies move the host to the sender; light replies never do.
    EXPECT_EQ(link.UDPC().Host() == Controller1, c.hostMoved);
  }
}

// Brightness replies with levels outside 1..64 are said once per controller, with each position
// and level not taken; replies within the range say nothing.
TEST(ReplyHandler, LevelsNotTakenAreSaidOncePerController) {
  auto leds = std::make_unique<LedBuffers>();
  leds->LEDS[1].IPString.assign(Controller1);
  leds->LEDS[2].IPString.assign(Controller2);
  // Both controllers start with valid tables, so every level outside 1..64 keeps a level that is
  // in range.
  leds->LEDS[1].LightLevels = leds->LEDS[2].LightLevels = levels(1);  // as seeded at start
  InlineHandover handover;
  ManualClock clock{fromCivil(2016, 3, 5, 8, 30)};
  using Refused = std::vector<std::pair<int, int>>;
  std::vector<std::pair<int, Refused>> said;
  LinkReports reports;
  reports.levelsRefused = [&](int n, const Refused& refused) { said.emplace_back(n, refused); };
  DisplayLink link{*leds, handover, clock, EventPump{}, {}, std::move(reports)};
  LightTable oneBad = levels(10);
  oneBad[4] = 64, oneBad[5] = 65;
  Refused all;
  // levels(200) refuses all sixteen positions, numbered from 1, with the levels 200..215.
  for (int i = 1; i <= 16; ++i) all.emplace_back(i, 199 + i);
  const struct {
    int number;
    LightTable levels;
    const char* from;
    std::vector<std::pair<int, Refused>> said;  // what this reply adds
  } cases[] = {
      {1, levels(1), Controller1, {}},   {1, levels(200), Controller1, {{1, all}}},
      {1, levels(200), Controller1, {}},  // said once
      {1, oneBad, Controller1, {}},      {2, oneBad, Controller2, {{2, {{6, 65}}}}},
      {2, levels(3), Controller2, {}},
  };
  for (const auto& c : cases) {
    said.clear();
    // Each reply comes from the controller it names.
    const auto bytes = buildLevelsReply(static_cast<std::uint8_t>(c.number), c.levels);
    link.HandleUdpData(bytes, c.from, "6100");
    // oneBad holds 64 at position 5, which is taken, and 65 at position 6, which is refused. From
    // controller 1 this is said no more, since controller 1 was already reported; controller 2 is
    // told it the first time.
    EXPECT_EQ(said, c.said) << c.number << " " << int{c.levels[0]};
    for (const std::uint8_t level : leds->LEDS[static_cast<std::size_t>(c.number)].LightLevels) {
      EXPECT_GE(level, 1);
      // Whatever was refused, no stored level falls outside 1..LightLevelMax.
      EXPECT_LE(level, LightLevelMax);
    }
  }
}

TEST_F(ReplyHandlerTest, BrightnessAndLightRepliesAreTakenForControllers1To11) {
  // Controllers 1 and 11 are the lowest and highest slots a reply may name.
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
  // An address not configured, text that is no address, and an empty sender are all dropped alike.
  for (const char* from : {"127.0.0.9", "not an address", ""}) {
    reply(buildLevelsReply(1, levels(3)), from);
    reply(buildConnectReply(1), from);
  }
  EXPECT_EQ(leds_->LEDS[1].LightLevels, LightTable{});
  // The connect reply was dropped before the handler looked at its handle, so the received handle
  // stays 0.
  EXPECT_EQ(link_.Flags().CONNECT_HANDLE_RECEIVE, 0);
  EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(ReplyHandlerTest, LightReplyStoresLevelAndSensor) {
  reply(buildLightReply(1, 3, 777));
  EXPECT_EQ(leds_->LEDS[1].Light, 3);
  EXPECT_EQ(leds_->LEDS[1].adc_light, 777);
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"light 1"});
  // The stored level is shown plus one, and INT32_MAX shows as 2147483648 without overflowing.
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
  // Controller 200 names no slot: the record is still stored and the observer told, but the
  // current host stays as set.
  reply(buildInfoReply(200, info), Controller2);  // no such slot: kept and shown, host unchanged
  EXPECT_EQ(link_.UDPC().Host(), Controller1);
}

TEST_F(ReplyHandlerTest, OversizeReplyIsReadInItsFirstBytes) {
  // Only the head of this reply and its sixteen levels are read, at the front of a 5000-byte
  // datagram.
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
  // The host field is read up to the first zero byte, so the bytes after it are not shown.
  const std::string_view host = "HALA-A\0junk";
  std::copy(host.begin(), host.end(), info.host.begin());
  info.version = 2, info.subvers = 5, info.firmware = 10, info.subfirmware = 1;
  info.LedX = 128, info.LedY = 96;
  info.Year = 2016, info.Month = 3, info.Day = 5, info.Hour = 8, info.Min = 30, info.Sec = 5;
  // Versions are shown with a two-digit subversion, and a one-digit hour is padded with a space.
  const std::array<std::string, 8> expected{
      "IP: 192.168.0.7", "MAC: 00:1F:AB:01:02:32", "HOST: HALA-A",     "FLash v 2.05",
      "Firmware v10.01", "Rozdzielczość: 128x96",  "Data: 2016-03-05", "Czas:  8:30.05"};
  EXPECT_EQ(InfoLines(info), expected);
}

}  // namespace
}  // namespace pelorin
