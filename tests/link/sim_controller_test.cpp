// The simulated controller's flash, restarts and fault switches, spoken to over loopback by a
// bare socket standing in for the station computer.

#include "sim_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/datagrams.h"
#include "link/socket.h"
#include "link/strips.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Page = std::array<std::uint8_t, FlashPageSize>;

class SimControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    station_.OpenSocket();
    station_.SetServerAddress("127.0.0.1");
    station_.SetPort("0");
    station_.SetListening(true, AddressReuse::Exclusive);
    ASSERT_TRUE(station_.Listening());
    sim::SimControllerConfig c;
    c.address = "127.0.0.80";
    c.port = 0;
    c.replyPort = station_.BoundPort();
    c.restartTime = 150ms;
    sim_ = sim::SimController::start(c);
    ASSERT_TRUE(sim_);
    station_.SetRemoteAddress(c.address);
    station_.SetRemotePort(std::to_string(sim_->port()));
  }

  // Sends one command; the reply, or nothing within `wait`.
  std::optional<std::vector<std::uint8_t>> exchange(std::span<const std::uint8_t> command,
                                                    std::chrono::milliseconds wait = 1000ms) {
    EXPECT_TRUE(station_.SendData(command));
    const auto got = station_.ReceiveData(wait);
    if (!got) return std::nullopt;
    return std::vector<std::uint8_t>(got->begin(), got->end());
  }
  // Whether the CONNECT with handle `h` is echoed within `wait` (other replies are passed over).
  bool echoedWithin(std::uint8_t h, std::chrono::milliseconds wait) {
    EXPECT_TRUE(station_.SendData(buildCONNECT(h)));
    const auto end = std::chrono::steady_clock::now() + wait;
    bool echoed = false;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now())
      if (const auto got =
              station_.ReceiveData(std::chrono::duration_cast<std::chrono::milliseconds>(end - now)))
        echoed = echoed || parseConnectHandle(*got) == h;
    return echoed;
  }
  std::optional<Page> read(std::uint32_t address) {
    const auto reply = exchange(buildRPAGE(address));
    if (!reply || !startsWithWord(*reply, "RPAGE")) return std::nullopt;
    return parsePage(*reply);
  }
  static Page initial(std::uint32_t address) {
    Page p{};
    for (std::uint32_t i = 0; i < FlashPageSize; ++i)
      p[i] = sim::SimControllerConfig::initialFlashByte(address + i);
    return p;
  }
  static Page filled(std::uint8_t first) {
    Page p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(first + i);
    return p;
  }
  static Page both(const Page& a, const Page& b) {
    Page p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = a[i] & b[i];
    return p;
  }

  THxUdpSocket station_;
  std::unique_ptr<sim::SimController> sim_;
};

TEST_F(SimControllerTest, FlashOnlyClearsBitsUntilErased) {
  const auto data = filled(0x30);
  EXPECT_EQ(read(8192), initial(8192));
  ASSERT_TRUE(exchange(buildPPAGE(8192, data)));
  EXPECT_EQ(read(8192), both(initial(8192), data)) << "programmed without an erase";
  const auto erased = exchange(buildERASE(8192));
  ASSERT_TRUE(erased && startsWithWord(*erased, "ERASE"));
  Page ff{};
  ff.fill(0xFF);
  EXPECT_EQ(read(8192), ff);
  EXPECT_EQ(read(8192 + 4096 - 256), ff) << "the whole sector";
  EXPECT_EQ(read(12288), initial(12288)) << "and no more";
  const auto programmed = exchange(buildPPAGE(8192, data));
  ASSERT_TRUE(programmed && startsWithWord(*programmed, "PPAGE"));
  EXPECT_EQ(read(8192), data);
  const auto reply = exchange(buildRPAGE(8192));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->size(), 266u);
}

TEST_F(SimControllerTest, WritesOutsideTheWritableFlashAreRefusedAndRecorded) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> command;
    Word word;
    std::uint32_t address;
  };
  const Page page = filled(1);
  const auto vec = [](const auto& d) { return std::vector<std::uint8_t>(d.begin(), d.end()); };
  const Case cases[] = {
      {"erase the first sector", vec(buildERASE(0)), Word::Erase, 0},
      {"erase a misaligned sector", vec(buildERASE(4097)), Word::Erase, 4097},
      {"erase past the end", vec(buildERASE(1'048'576)), Word::Erase, 1'048'576},
      {"program the first sector", vec(buildPPAGE(3840, page)), Word::PPage, 3840},
      {"program a misaligned page", vec(buildPPAGE(4100, page)), Word::PPage, 4100},
      {"program past the end", vec(buildPPAGE(1'048'576, page)), Word::PPage, 1'048'576},
      {"read past the end", vec(buildRPAGE(0xFFFFFF00)), Word::RPage, 0xFFFFFF00},
  };
  std::vector<sim::RefusedWrite> expected;
  for (const auto& c : cases) {
    EXPECT_FALSE(exchange(c.command, 100ms)) << c.name << ": no reply";
    expected.push_back({c.word, c.address});
  }
  const auto refused = sim_->refusedWrites();
  ASSERT_EQ(refused.size(), expected.size());
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(refused[i].word, expected[i].word) << cases[i].name;
    EXPECT_EQ(refused[i].address, expected[i].address) << cases[i].name;
  }
  const auto flash = sim_->flash();
  for (std::uint32_t a = 0; a < 8192; ++a) ASSERT_EQ(flash[a], sim::SimControllerConfig::initialFlashByte(a));
}

TEST_F(SimControllerTest, RestartsAreCountedAndDeafForAWhile) {
  for (const auto& restart : {buildRESET(), buildUPGRADE()}) {
    EXPECT_FALSE(exchange(restart, 20ms));
    EXPECT_FALSE(exchange(buildCONNECT(1), 50ms)) << "deaf while restarting";
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(exchange(buildCONNECT(2)));
  }
  EXPECT_EQ(sim_->resets(), 1);
  EXPECT_EQ(sim_->upgrades(), 1);
  const auto got = sim_->received();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_FALSE(got[1].heard);
  EXPECT_TRUE(got[2].heard);
}

TEST_F(SimControllerTest, ReplyFaultsPerCommandWord) {
  struct Case {
    const char* name;
    sim::WordFault fault;
    std::string answered;  // per CONNECT of six: 1 answered, 0 lost
  };
  const Case cases[] = {
      {"first two lost", {.loseFirst = 2}, "001111"},
      {"every third lost", {.loseEvery = 3}, "110110"},
      {"delayed past the wait", {.delay = 300ms}, "000000"},
      {"first delayed only", {.delay = 300ms, .delayFirst = 1}, "011111"},
  };
  for (const auto& c : cases) {
    sim_->setWordFault(Word::Connect, c.fault);
    std::string answered;
    for (std::uint8_t h = 1; h <= 6; ++h) answered += echoedWithin(h, 100ms) ? "1" : "0";
    EXPECT_EQ(answered, c.answered) << c.name;
    std::this_thread::sleep_for(350ms);
    while (station_.ReceiveData(10ms)) {  // the late ones
    }
  }
  sim_->setWordFault(Word::Connect, {});
  EXPECT_TRUE(exchange(buildGPWMTAB(1))) << "other words keep answering";

  sim_->setFlashFaults({.wrongConnectHandle = true});
  const auto echo = exchange(buildCONNECT(41));
  ASSERT_TRUE(echo);
  EXPECT_EQ(parseConnectHandle(*echo), 42);
}

TEST_F(SimControllerTest, KeepsTheLastTestPictureAndLevels) {
  BoardScreen picture{};
  picture[0][0] = 1;
  picture[127][47] = 1;
  picture[9][20] = 1;
  EXPECT_FALSE(exchange(buildBoardImage(picture), 20ms));
  const LightTable levels{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  EXPECT_FALSE(exchange(buildSPWMTAB(12, levels), 20ms));
  ASSERT_TRUE(sim_->waitForCount(2, 1s));
  EXPECT_EQ(sim_->board(), picture);
  EXPECT_EQ(sim_->levels(), levels);
}

}  // namespace
}  // namespace pelorin
