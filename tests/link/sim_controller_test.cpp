// The simulated controller's flash, restarts and fault switches, spoken to over loopback by a
// bare socket standing in for the station computer.

#include "sim_controller.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "link/datagrams.h"
#include "link/socket.h"
#include "link/strips.h"
#include "support/poll_until.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Page = std::array<std::uint8_t, FlashPageSize>;

// Fixture that binds a bare station socket to an ephemeral loopback port and starts a simulated
// controller whose replies go to that port, with a 150 ms restart time that the restart test
// measures against.
class SimControllerTest : public ::testing::Test {
 protected:
  // The order matters: the station must be bound before the config is filled, since the reply port
  // is its bound port, and the remote port is only known once the controller has started on port
  // 0.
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
    // Matches the 150ms threshold checked for each CONNECT after a restart.
    c.restartTime = 150ms;
    sim_ = sim::SimController::start(c);
    ASSERT_TRUE(sim_);
    station_.SetRemoteAddress(c.address);
    station_.SetRemotePort(std::to_string(sim_->port()));
  }

  // Sends one command; its reply, or nothing when none came within a deadline far beyond a loaded
  // machine's.
  std::optional<std::vector<std::uint8_t>> exchange(std::span<const std::uint8_t> command) {
    EXPECT_TRUE(station_.SendData(command));
    return nextReply();
  }
  std::optional<std::vector<std::uint8_t>> nextReply() {
    const auto got = station_.ReceiveData(test::kGenerousDeadline);
    if (!got) return std::nullopt;
    return std::vector<std::uint8_t>(got->begin(), got->end());
  }
  // Whether `command` goes unanswered: the controller takes datagrams in order and answers at
  // once where no fault holds a reply back, so a CONNECT sent after it is answered first.
  bool unanswered(std::span<const std::uint8_t> command) {
    EXPECT_TRUE(station_.SendData(command));
    // Marker handles count up from 201 and stay apart from the small handles the tests use for
    // their own commands.
    const std::uint8_t marker = ++markerHandle_;
    EXPECT_TRUE(station_.SendData(buildCONNECT(marker)));
    const auto got = nextReply();
    // False when a reply to the command itself arrives ahead of the marker's reply, or when
    // nothing arrives before the deadline.
    return got && parseConnectHandle(*got) == marker;
  }
  // Sends both datagrams in one call, so they arrive microseconds apart however busy the machine.
  void sendTogether(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(sim_->port());
    // inet_pton returns 1 only for a valid dotted address.
    ASSERT_EQ(::inet_pton(AF_INET, sim_->address().c_str(), &to.sin_addr), 1);
    // iovec takes a non-const pointer; sendmmsg only reads these buffers.
    std::array<iovec, 2> parts{{{const_cast<std::uint8_t*>(first.data()), first.size()},
                                {const_cast<std::uint8_t*>(second.data()), second.size()}}};
    std::array<mmsghdr, 2> messages{};
    for (std::size_t i = 0; i < 2; ++i) {
      messages[i].msg_hdr.msg_name = &to;
      messages[i].msg_hdr.msg_namelen = sizeof to;
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    // One sendmmsg call puts both datagrams on the wire; the assertion requires both to have been
    // sent.
    ASSERT_EQ(::sendmmsg(station_.GetSocket(), messages.data(), 2, 0), 2);
  }
  std::optional<Page> read(std::uint32_t address) {
    const auto reply = exchange(buildRPAGE(address));
    // A refused read gets no reply, so it yields nullopt here just as a timeout does.
    if (!reply || !startsWithWord(*reply, "RPAGE")) return std::nullopt;
    return parsePage(*reply);
  }
  // The page a freshly started controller holds at `address`, taken byte by byte from the absolute
  // flash address.
  static Page initial(std::uint32_t address) {
    Page p{};
    for (std::uint32_t i = 0; i < FlashPageSize; ++i)
      p[i] = sim::SimControllerConfig::initialFlashByte(address + i);
    return p;
  }
  // Byte i is (first + i) mod 256. For example, filled(0x30) starts with 0x30, and its byte 0xD0
  // wraps round to 0x00.
  static Page filled(std::uint8_t first) {
    Page p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(first + i);
    return p;
  }
  // Bitwise AND: programming without an erase can only clear bits, so the result is the old
  // content ANDed with the new.
  static Page both(const Page& a, const Page& b) {
    Page p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = a[i] & b[i];
    return p;
  }

  THxUdpSocket station_;
  std::unique_ptr<sim::SimController> sim_;
  std::uint8_t markerHandle_ = 200;  // CONNECT handles of the markers: 201 on
};

TEST_F(SimControllerTest, FlashOnlyClearsBitsUntilErased) {
  const auto data = filled(0x30);
  EXPECT_EQ(read(8192), initial(8192));
  ASSERT_TRUE(exchange(buildPPAGE(8192, data)));
  EXPECT_EQ(read(8192), both(initial(8192), data)) << "programmed without an erase";
  // The erase of 8192 covers the 4096-byte sector 8192..12287. It sets that whole sector to 0xFF,
  // and 12288 starts the next, untouched sector.
  const auto erased = exchange(buildERASE(8192));
  ASSERT_TRUE(erased && startsWithWord(*erased, "ERASE"));
  Page ff{};
  ff.fill(0xFF);
  EXPECT_EQ(read(8192), ff);
  // 8192 + 4096 - 256 = 12032, the last page inside the erased sector.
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
  // By their names, these cases cover the first sector (0 and 3840), misaligned addresses (4097
  // for an erase, 4100 for a page), and addresses past the end of flash.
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
    // Each case is also expected to be recorded in the same order it was sent.
    EXPECT_TRUE(unanswered(c.command)) << c.name << ": no reply";
    expected.push_back({c.word, c.address});
  }
  const auto refused = sim_->refusedWrites();
  ASSERT_EQ(refused.size(), expected.size());
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(refused[i].word, expected[i].word) << cases[i].name;
    EXPECT_EQ(refused[i].address, expected[i].address) << cases[i].name;
  }
  const auto flash = sim_->flash();
  // The first 8192 bytes cover both sectors targeted by the refused erases and programs, so none
  // of them may have changed a byte.
  for (std::uint32_t a = 0; a < 8192; ++a) ASSERT_EQ(flash[a], sim::SimControllerConfig::initialFlashByte(a));
}

// Deaf for its restart time from the restart's arrival (the kernel's arrival times, as the
// controller keeps them): what arrives meanwhile is recorded unheard and unanswered, what arrives
// later is heard.
TEST_F(SimControllerTest, RestartsAreCountedAndDeafForAWhile) {
  for (const auto& restart : {buildRESET(), buildUPGRADE()}) {
    // Clearing the record makes index 0 this iteration's restart and index i the CONNECT with
    // handle i.
    sim_->clearReceived();
    // The first CONNECT surely within the deaf time; then one every 20 ms until one is answered.
    std::uint8_t handle = 1;
    sendTogether(restart, buildCONNECT(handle));
    std::optional<std::uint8_t> answered;
    const auto until = std::chrono::steady_clock::now() + test::kGenerousDeadline;
    // Each 20 ms with no reply sends the next handle. If handles 1 to 8 went out, for example, the
    // controller records 9 datagrams including the restart.
    while (!answered && std::chrono::steady_clock::now() < until) {
      if (const auto got = station_.ReceiveData(20ms)) {
        answered = parseConnectHandle(*got);
      } else {
        EXPECT_TRUE(station_.SendData(buildCONNECT(++handle)));
      }
    }
    ASSERT_TRUE(answered.has_value()) << "never heard again";
    ASSERT_TRUE(sim_->waitForCount(1u + handle, test::kGenerousDeadline));
    const auto got = sim_->received();
    ASSERT_EQ(got.size(), 1u + handle);
    EXPECT_TRUE(got[0].heard) << "the restart itself";
    EXPECT_FALSE(got[1].heard) << "deaf right after the restart";
    std::optional<std::uint8_t> firstHeard;
    int heard = 0;
    for (std::size_t i = 1; i < got.size(); ++i) {
      // A CONNECT is heard exactly when its arrival is at least 150 ms after the restart's, going
      // by the times the controller recorded.
      EXPECT_EQ(got[i].heard, got[i].at - got[0].at >= 150ms) << "CONNECT " << i;
      if (got[i].heard && !firstHeard) firstHeard = static_cast<std::uint8_t>(i);
      heard += got[i].heard ? 1 : 0;
    }
    EXPECT_EQ(answered, firstHeard) << "the first heard is the first answered";
    // Drains the replies to the heard CONNECTs after the first one, which was already consumed
    // above, so the next restart starts with no replies pending.
    for (; heard > 1; --heard) ASSERT_TRUE(nextReply()) << "every heard CONNECT is answered";
  }
  // The loop sends one RESET and one UPGRADE.
  EXPECT_EQ(sim_->resets(), 1);
  EXPECT_EQ(sim_->upgrades(), 1);
}

TEST_F(SimControllerTest, ReplyFaultsPerCommandWord) {
  struct Case {
    const char* name;
    sim::WordFault fault;
    std::string answered;  // per CONNECT of six: 1 answered at once, 0 not
    std::string late;      // per CONNECT of six: 1 answered after its delay
  };
  // Position h-1 stands for handle h. For example, losing every third CONNECT drops handles 3 and
  // 6, which gives "110110".
  const Case cases[] = {
      {"first two lost", {.loseFirst = 2}, "001111", "000000"},
      {"every third lost", {.loseEvery = 3}, "110110", "000000"},
      {"delayed", {.delay = 300ms}, "000000", "111111"},
      {"first delayed only", {.delay = 300ms, .delayFirst = 1}, "011111", "100000"},
  };
  for (const auto& c : cases) {
    // Each case replaces the CONNECT fault left by the previous case.
    sim_->setWordFault(Word::Connect, c.fault);
    const auto sentAt = std::chrono::steady_clock::now();
    for (std::uint8_t h = 1; h <= 6; ++h) EXPECT_TRUE(station_.SendData(buildCONNECT(h)));
    // A word without faults: its reply follows every reply given at once.
    EXPECT_TRUE(station_.SendData(buildGPWMTAB(1)));
    std::string answered = "000000";
    // Collects CONNECT replies until the GPWMTAB reply arrives. Lost replies and delayed replies
    // cannot arrive before it.
    for (auto got = nextReply(); got && !startsWithWord(*got, "GPWMTAB"); got = nextReply())
      if (const auto h = parseConnectHandle(*got); h && *h >= 1 && *h <= 6) answered[*h - 1U] = '1';
    EXPECT_EQ(answered, c.answered) << c.name;
    // The delayed replies come after it, no sooner than their delay.
    std::string late = "000000";
    // Waits for as many late replies as the case expects. Each must come at least the fault's
    // delay after the sends began.
    for (auto n = std::count(c.late.begin(), c.late.end(), '1'); n > 0; --n) {
      const auto got = nextReply();
      ASSERT_TRUE(got.has_value()) << c.name << ": a delayed reply never came";
      EXPECT_GE(std::chrono::steady_clock::now() - sentAt, c.fault.delay) << c.name;
      if (const auto h = parseConnectHandle(*got); h && *h >= 1 && *h <= 6) late[*h - 1U] = '1';
    }
    EXPECT_EQ(late, c.late) << c.name;
  }
  // An empty fault turns every CONNECT fault off.
  sim_->setWordFault(Word::Connect, {});
  EXPECT_TRUE(exchange(buildGPWMTAB(1))) << "other words keep answering";

  sim_->setFlashFaults({.wrongConnectHandle = true});
  const auto echo = exchange(buildCONNECT(41));
  ASSERT_TRUE(echo);
  // With this fault set, the reply carries the handle plus one, so 41 comes back as 42.
  EXPECT_EQ(parseConnectHandle(*echo), 42);
}

TEST_F(SimControllerTest, KeepsTheLastTestPictureAndLevels) {
  BoardScreen picture{};
  picture[0][0] = 1;
  picture[127][47] = 1;
  picture[9][20] = 1;
  EXPECT_TRUE(unanswered(buildBoardImage(picture)));
  const LightTable levels{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  // Neither command is answered. Because the marker's answer arrives after both, the state checked
  // below is already in place.
  EXPECT_TRUE(unanswered(buildSPWMTAB(12, levels)));  // both taken before the marker's answer
  EXPECT_EQ(sim_->board(), picture);
  EXPECT_EQ(sim_->levels(), levels);
}

}  // namespace
}  // namespace pelorin
