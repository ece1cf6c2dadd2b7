// The display link against simulated controllers on loopback addresses 127.0.0.2..4, all on one
// ephemeral port, with the link's reply port on 127.0.0.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/display_link.h"
#include "platform/queued_handover.h"
#include "sim_controller.h"
#include "support/loopback_link.h"
#include "support/sim_marker.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using sim::Fault;
using sim::FaultSettings;
using sim::SimController;

// Controllers 1, 2 and 3 in order; sim(n) and the LEDS and LEDBig slots use the same 1-based
// numbering.
constexpr std::array<const char*, 3> Addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4"};

// Reads the leading command word, stopping at the first zero byte; a datagram with no zero yields
// all its bytes as characters.
std::string wordOf(const sim::ReceivedDatagram& d) {
  std::string w;
  for (auto b : d.bytes) {
    if (b == 0) break;
    w.push_back(static_cast<char>(b));
  }
  return w;
}

// Counts each kind of observer call so that the tests can wait for a reply to be handled.
struct Recorder : LinkObserver {
  int infos = 0, levels = 0, lights = 0;
  void infoReceived(int) override { ++infos; }
  void levelsReceived(int) override { ++levels; }
  void lightReceived(int) override { ++lights; }
};

class LoopbackLink : public ::testing::Test {
 protected:
  // startControllers binds one simulator per address, and the third argument decides which
  // controllers take the hall displays.
  void SetUp() override {
    // Three controllers on one port: the first picks a free port, the others take the same one.
    sims_ = test::startControllers(*leds_, Addresses, test::HallDisplays::FirstTwo);
    // The port is read before the size assertion so that a partial start still records it.
    if (!sims_.empty()) port_ = sims_.front()->port();
    ASSERT_EQ(sims_.size(), 3u);

    // The link is built with the event pump below, so every wait the link makes runs pending
    // handovers and calls onPass_.
    link_ = std::make_unique<DisplayLink>(*leds_, handover_, clock_, pump(), test::loopbackLink(sims_));
    observed_ = link_->AttachObserver(recorder_);
    ASSERT_TRUE(test::startLinkWithReplies(*link_, sims_));
  }

  // The first function is one pass of the link's wait loop: it runs queued handovers, then lets a
  // test act at a given count of sleeps. The second counts sleeps and sleeps only inside waitFor,
  // so the link's long waits finish at once in most tests.
  EventPump pump() {
    return EventPump{[this] {
                       handover_.runPending();
                       if (onPass_) onPass_(sleeps_);
                     },
                     [this] {
                       ++sleeps_;
                       if (realSleep_) std::this_thread::sleep_for(1ms);
                     }};
  }

  SimController& sim(int n) { return *sims_[static_cast<std::size_t>(n - 1)]; }

  // Waits like the connection test does, at most `passes` passes of 1 ms, until `done` holds.
  bool waitFor(const std::function<bool()>& done, int passes = 1000) {
    realSleep_ = true;
    // Each WaitPasses(1) is one pass with a real 1 ms sleep, so the default of 1000 passes bounds
    // the wait to about one second plus the time the work takes.
    for (int i = 0; i < passes && !done(); ++i) link_->WaitPasses(1);
    realSleep_ = false;
    return done();
  }

  // Kept behind a pointer because the buffers are large; the link holds a reference to them.
  std::unique_ptr<LedBuffers> leds_ = std::make_unique<LedBuffers>();
  QueuedHandover handover_;
  ManualClock clock_{fromCivil(2016, 3, 5, 8, 30)};
  std::vector<std::unique_ptr<SimController>> sims_;
  std::uint16_t port_ = 0;
  std::unique_ptr<DisplayLink> link_;
  Recorder recorder_;
  // Declared after link_ and recorder_, so it is destroyed first and the observer is detached
  // while both still exist.
  Attachment observed_;  // detached before the link goes
  // Counts every sleep the link asks for, real or not; the tests use it to check how long a send
  // sequence waits.
  int sleeps_ = 0;
  bool realSleep_ = false;
  // Called on every pass with the sleep count so far, which lets a test act in the middle of a
  // long send sequence.
  std::function<void(int)> onPass_;
};

// Each hall display is sent as four strips, words A to D, of StripLength bytes; anything of
// another length shows as "?".
TEST_F(LoopbackLink, HallImagesReachTheirDisplays) {
  leds_->LEDBig[1].screen[0][32] = 1;
  leds_->LEDBig[2].screen[127][127] = 9;
  link_->SendHallImages();
  ASSERT_TRUE(sim(1).waitForCount(4, 2s));
  ASSERT_TRUE(sim(2).waitForCount(4, 2s));
  for (int n : {1, 2}) {
    std::string letters;
    for (const auto& d : sim(n).received())
      letters += d.bytes.size() == StripLength ? wordOf(d).substr(0, 1) : "?";
    EXPECT_EQ(letters, "ABCD") << "display " << n;
  }
  // Pixel [0][32] of display 1, set to 1, appears as 0x80 at byte 10 of that display's second
  // strip.
  EXPECT_EQ(sim(1).received()[1].bytes[10], 0x80);
  EXPECT_EQ(sim(2).received()[3].bytes[521], 0x01);
  HallScreen expected{};
  expected[0][32] = 1;
  // The simulator rebuilds the whole screen from the strips it got, so a stray set pixel anywhere
  // would fail this.
  EXPECT_EQ(sim(1).image(), expected);
  // Controller 3 holds no hall display under FirstTwo, so it gets nothing.
  EXPECT_EQ(sim(3).receivedCount(), 0u);
}

TEST_F(LoopbackLink, StripsAlternateBetweenTheDisplays) {
  leds_->LEDBig[2].IPString.assign(Addresses[0]);  // both displays on one controller: one arrival order
  for (auto& column : leds_->LEDBig[1].screen) column.fill(1);
  link_->SendHallImages();
  ASSERT_TRUE(sim(1).waitForCount(8, 2s));
  std::string order;
  // Display 1 is filled with 1, so its strips carry 0xFF at byte 10 and display 2's carry
  // something else; A1A2B1B2... shows that the strips alternate between the displays in letter
  // order.
  for (const auto& d : sim(1).received()) order += wordOf(d).substr(0, 1) + (d.bytes[10] == 0xFF ? "1" : "2");
  EXPECT_EQ(order, "A1A2B1B2C1C2D1D2");
}

TEST_F(LoopbackLink, OutOfRangeStripsSendNothing) {
  // Display 3, strip 4, display 0 and strip -1 are each out of range, so none of these four calls
  // sends anything.
  link_->SendImgLED(3, 0);
  link_->SendImgLED(1, 4);
  link_->SendImgLED(0, 0);
  link_->SendTestImgLED(1, -1);
  link_->SendImgLED(1, 0);  // a marker that does arrive
  ASSERT_TRUE(sim(1).waitForCount(1, 2s));
  // The marker sent through the link to controller 3 arrives after anything sent before it, so
  // whatever else is still on the wire has already landed when it returns.
  ASSERT_TRUE(test::markerThroughLink(*link_, sim(3)));
  EXPECT_EQ(sim(1).receivedCount(), 1u);
  EXPECT_TRUE(test::receivedButMarkers(sim(3)).empty());
}

TEST_F(LoopbackLink, ConfigurationPushSendsEachDatagramTwiceWithItsWait) {
  leds_->LEDS[2].IPString.assign(Addresses[0]);  // both on one controller: one arrival order
  leds_->LEDS[1].LightLevels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // At the end of each wait, exactly the sends before it have arrived: 1, 3, 5, 7, 9, 11.
  std::vector<std::size_t> atWaitEnds;
  onPass_ = [&](int sleeps) {
    // Only at the end of each wait of ConfigRepeatRounds sleeps does the test check what has
    // arrived so far.
    if (sleeps % ConfigRepeatRounds != 0) return;
    EXPECT_TRUE(test::markerThroughLink(*link_, sim(1)));
    atWaitEnds.push_back(test::receivedButMarkers(sim(1)).size());
  };
  link_->SendConfigsToLED();
  // Six waits, one per pair of identical sends, each of ConfigRepeatRounds sleeps.
  EXPECT_EQ(sleeps_, 6 * ConfigRepeatRounds);
  EXPECT_EQ(atWaitEnds, (std::vector<std::size_t>{1, 3, 5, 7, 9, 11}));
  ASSERT_TRUE(test::markerThroughLink(*link_, sim(1)));

  std::vector<std::string> sends;
  for (const auto& d : test::receivedButMarkers(sim(1))) {
    std::string w = wordOf(d);
    // Both brightness tables share one word, so the controller number at byte 7 tells them apart.
    if (w.starts_with("SPWMTAB")) w = "SPWMTAB" + std::to_string(d.bytes[7]);
    sends.push_back(w);
  }
  EXPECT_EQ(sends, (std::vector<std::string>{"SPWMTAB1", "SPWMTAB1", "SPWMTAB2", "SPWMTAB2", "SDTI", "SDTI",
                                             "SDTI", "SDTI", "SHOWNOP", "SHOWNOP", "SHOWNOP", "SHOWNOP"}));
  // Both tables went to controller 1's address, so the simulator holds whichever came last.
  EXPECT_EQ(sim(1).levels(), leds_->LEDS[2].LightLevels);  // controller 2's table came last
  // The date and time the controller got come from the fixture's manual clock.
  EXPECT_EQ(sim(1).clock(), (sDateTime{0, 30, 8, 5, 3, 2016, 7, 65}));
  EXPECT_EQ(sim(1).showStatus(), 0);
}

TEST_F(LoopbackLink, HourlyPushReachesBothDisplaysWhenAnAddressIsBroken) {
  struct Case {
    const char* name;
    int broken;
    std::size_t display1, display2;
  };
  // With the clock display broken, its single date and time send fails and each of displays 1 and
  // 2 still gets its 6 datagrams; with display 1 broken it gets none and its 6 sends fail.
  const Case cases[] = {{"clock display", 3, 6, 6}, {"display 1", 1, 0, 6}};
  for (const auto& c : cases) {
    for (auto& s : sims_) s->clearReceived();
    const auto failedBefore = link_->UDPC().FailedSends();
    // Controller 3 gets an empty address and controller 1 a single space: the two kinds of
    // unusable address.
    leds_->LEDS[static_cast<std::size_t>(c.broken)].IPString.assign(c.broken == 3 ? "" : " ");
    link_->Send_DateTime(3);
    link_->SendConfigsToLED();
    for (int n : {1, 2}) ASSERT_TRUE(test::markerThroughLink(*link_, sim(n))) << c.name;
    EXPECT_EQ(test::receivedButMarkers(sim(1)).size(), c.display1) << c.name;
    EXPECT_EQ(test::receivedButMarkers(sim(2)).size(), c.display2) << c.name;
    // The failures counted for this case alone, taken as the difference from the count before it.
    EXPECT_EQ(link_->UDPC().FailedSends() - failedBefore, c.broken == 3 ? 1u : 6u) << c.name;
    // Restores the address so the next case starts from a link where all three controllers are
    // reachable.
    leds_->LEDS[static_cast<std::size_t>(c.broken)].IPString.assign(
        Addresses[static_cast<std::size_t>(c.broken - 1)]);
  }
}

// Controller numbers 0 and 4 send nothing and count as no failure either; only 3 reaches a
// controller.
TEST_F(LoopbackLink, DateAndTimeOnlyForControllers1To3) {
  link_->Send_DateTime(0);
  link_->Send_DateTime(4);
  link_->Send_DateTime(3);
  ASSERT_TRUE(sim(3).waitForCount(1, 2s));
  EXPECT_EQ(wordOf(sim(3).received()[0]), "SDTI");
  EXPECT_EQ(link_->UDPC().FailedSends(), 0u);
}

TEST_F(LoopbackLink, ExitShowsOnlyTheTime) {
  link_->SendExitShowStatus();
  // Two waits of ConfigRepeatRounds, one after each round of show statuses.
  EXPECT_EQ(sleeps_, 2 * ConfigRepeatRounds);
  ASSERT_TRUE(sim(1).waitForCount(2, 2s));
  ASSERT_TRUE(sim(2).waitForCount(2, 2s));
  EXPECT_EQ(sim(1).showStatus(), 1);
  EXPECT_EQ(sim(2).showStatus(), 1);
}

// The exit comes during a push's wait (its signal or its window's close is handled there): the
// exit's show statuses go out in that wait, and the push sends nothing after them, nor does a
// later one.
TEST_F(LoopbackLink, APushTheExitComesIntoSendsNothingMore) {
  onPass_ = [&](int sleeps) {
    // Sleeps are counted from the start of the first push, so this is 10 passes into its second
    // wait.
    if (sleeps != ConfigRepeatRounds + 10) return;  // between the two SPWMTAB to controller 2
    // Cleared first so the exit is sent only once, however many passes follow.
    onPass_ = nullptr;
    link_->SendExitShowStatus();
  };
  link_->SendConfigsToLED();
  link_->SendConfigsToLED();
  // Markers after everything the pushes could have sent.
  link_->Send_GetInfo(1);
  link_->Send_GetInfo(2);
  ASSERT_TRUE(sim(1).waitForCount(5, 2s));
  ASSERT_TRUE(sim(2).waitForCount(4, 2s));
  const auto words = [&](int n) {
    std::vector<std::string> out;
    for (const auto& d : sim(n).received()) out.push_back(sim::leadingWord(d.bytes));
    return out;
  };
  // Controller 1 got both of its tables before the exit came; controller 2 got only the first;
  // neither push sent the date and time or the show command after the exit.
  EXPECT_EQ(words(1), (std::vector<std::string>{"SPWMTAB", "SPWMTAB", "SHOWDT", "SHOWDT", "GETINFO"}));
  EXPECT_EQ(words(2), (std::vector<std::string>{"SPWMTAB", "SHOWDT", "SHOWDT", "GETINFO"}));
}

// A destination that cannot be sent to is told once per cause, and again only after a send to it
// went out in between; its datagrams are counted as lost meanwhile.
TEST(UdpClientFailures, AreToldOncePerDestinationAndCauseUntilItIsReachedAgain) {
  std::vector<std::string> told;
  // The fourth argument is told of failures as host, port and the system's cause text; the test
  // keeps them as one line each.
  UdpClient client(9, ResolveWithSystem, {},
                   [&](const std::string& host, std::uint16_t port, const std::string& cause) {
                     told.push_back(host + ":" + std::to_string(port) + " " + cause);
                   });
  const std::vector<std::uint8_t> small(10, 1);
  // 70,000 bytes exceed the largest payload one UDP datagram over IPv4 can carry, so the system
  // refuses it with "Message too long".
  const std::vector<std::uint8_t> oversize(70'000, 1);
  const struct {
    const char* host;
    std::uint16_t port;
    const std::vector<std::uint8_t>& bytes;
    bool sent;
    std::vector<std::string> toldNow;
  } steps[] = {
      {"127.0.0.1", 0, small, false, {"127.0.0.1:0 Invalid argument"}},
      {"127.0.0.1", 0, small, false, {}},
      {"127.0.0.1", 9, oversize, false, {"127.0.0.1:9 Message too long"}},
      {"127.0.0.1", 0, small, false, {}},
      {"127.0.0.2", 0, small, false, {"127.0.0.2:0 Invalid argument"}},  // another display
      {" ", 9, small, false, {" :9 Invalid address:  "}},
      {"127.0.0.1", 9, small, true, {}},  // reached
      {"127.0.0.1", 0, small, false, {"127.0.0.1:0 Invalid argument"}},
      {"127.0.0.2", 0, small, false, {}},
  };
  // Each step checks both what the send returns and what it told, since a step that fails may tell
  // nothing when its destination and cause were already told.
  std::size_t step = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++step));
    told.clear();
    EXPECT_EQ(client.SendBuffer(s.host, s.port, s.bytes), s.sent);
    EXPECT_EQ(told, s.toldNow);
  }
  // Eight of the nine steps fail, and each counts as a lost datagram whether it was told or not.
  EXPECT_EQ(client.FailedSends(), 8U);
}

TEST_F(LoopbackLink, RequestsAreAnsweredAndTaken) {
  link_->Send_GetInfo(3);
  ASSERT_TRUE(waitFor([&] { return recorder_.infos == 1; }));
  // The information reply came from controller 3's simulator, which reports its own address, and
  // that address becomes the current host.
  EXPECT_EQ(link_->LEDInfo().IP, (std::array<std::uint8_t, 4>{127, 0, 0, 4}));
  EXPECT_EQ(link_->UDPC().Host(), Addresses[2]);

  const LightTable table{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 64};
  leds_->LEDS[2].LightLevels = table;
  link_->SendPoziomyJasnosci(2);
  // Cleared between the set and the read so that a match afterwards can only come from the reply.
  leds_->LEDS[2].LightLevels = {};
  link_->Send_GetPoziomyJasnosci(2);
  ASSERT_TRUE(waitFor([&] { return recorder_.levels == 1; }));
  EXPECT_EQ(leds_->LEDS[2].LightLevels, table);
  // A brightness reply makes its controller the active slot and the current host.
  EXPECT_EQ(link_->LED_Active_PWM(), 2);
  EXPECT_EQ(link_->UDPC().Host(), Addresses[1]);

  link_->Send_GetJasnosc(1);
  ASSERT_TRUE(waitFor([&] { return recorder_.lights == 1; }));
  // The simulator answers a light request with level 7 and sensor reading 512.
  EXPECT_EQ(leds_->LEDS[1].Light, 7);
  EXPECT_EQ(leds_->LEDS[1].adc_light, 512);

  // Controller 2 has received the table and its request so far, so the reset is its third
  // datagram.
  link_->Send_CMD_RESET();  // to the current host, controller 2
  ASSERT_TRUE(sim(2).waitForCount(3, 2s));
  EXPECT_EQ(wordOf(sim(2).received()[2]), "RESET");
  EXPECT_EQ(sim(2).received()[2].bytes.size(), 10u);
}

TEST_F(LoopbackLink, InformationRequestCarriesTheLastRecordReceived) {
  link_->Send_GetInfo(1);
  ASSERT_TRUE(sim(1).waitForCount(1, 2s));
  const auto first = sim(1).received()[0].bytes;
  ASSERT_EQ(first.size(), 60u);
  // No information record has arrived yet, so a request carries zeros after its head.
  EXPECT_TRUE(std::all_of(first.begin() + 10, first.end(), [](auto b) { return b == 0; }));

  ASSERT_TRUE(waitFor([&] { return recorder_.infos == 1; }));
  std::array<std::uint8_t, sLEDInfoSize> record{};
  // The record received from controller 1, encoded the way the next request should carry it.
  encode(link_->LEDInfo(), record);
  ASSERT_EQ(link_->LEDInfo().IP, (std::array<std::uint8_t, 4>{127, 0, 0, 2}));
  link_->Send_GetInfo(2);
  ASSERT_TRUE(sim(2).waitForCount(1, 2s));
  const auto second = sim(2).received()[0].bytes;
  ASSERT_EQ(second.size(), 60u);
  // Byte 7 holds the controller number the request goes to.
  EXPECT_EQ(second[7], 2);
  // The request carries the first 48 bytes of the last record, from byte 10, and ends with two
  // zero bytes to make 60.
  EXPECT_EQ(std::vector<std::uint8_t>(second.begin() + 10, second.begin() + 58),
            std::vector<std::uint8_t>(record.begin(), record.begin() + 48));
  EXPECT_EQ(second[58], 0);
  EXPECT_EQ(second[59], 0);
}

TEST_F(LoopbackLink, ConnectionTestSeesTheEchoedHandle) {
  auto& f = link_->Flags();
  f.CONNECT_PROCESS = true;
  // The handle the link expects; the simulator echoes the handle it got in CONNECT.
  f.CONNECT_HANDLE = 200;
  link_->UDPC().SendBuffer(Addresses[0], buildCONNECT(200));
  ASSERT_TRUE(waitFor([&] { return f.CONNECT_RECEIVE; }));
  EXPECT_EQ(f.CONNECT_HANDLE_RECEIVE, 200);
}

TEST_F(LoopbackLink, FaultyRepliesChangeNothingAndTheNextGoodOneIsTaken) {
  struct Case {
    const char* name;
    FaultSettings fault;
  };
  const Case cases[] = {
      {"no reply", {Fault::Drop}},
      {"cut inside the head", {Fault::Truncate, 0ms, 9}},  // a reply cut later is taken, the rest as 0
      {"from an unconfigured address", {Fault::WrongAddress, 0ms, 0, "127.0.0.250"}},
      {"garbage", {Fault::Garbage}},
  };
  for (const auto& c : cases) {
    sim(1).setFault(c.fault);
    link_->Send_GetPoziomyJasnosci(1);
    link_->Send_GetInfo(1);
    // Each fault gets 100 passes; no reply of either kind may be taken.
    EXPECT_FALSE(waitFor([&] { return recorder_.levels + recorder_.infos > 0; }, 100)) << c.name;
    EXPECT_EQ(leds_->LEDS[1].LightLevels, LightTable{}) << c.name;
    EXPECT_EQ(link_->LEDInfo(), sLEDInfo{}) << c.name;
  }
  // An empty fault setting makes the simulator answer normally again.
  sim(1).setFault({});
  link_->Send_GetPoziomyJasnosci(1);
  EXPECT_TRUE(waitFor([&] { return recorder_.levels == 1; })) << "the receiver still runs";
}

TEST_F(LoopbackLink, LateConnectReplyAfterTheWaitDoesNotCount) {
  auto& f = link_->Flags();
  sim(1).setFault({Fault::Delay, 150ms});
  f.CONNECT_PROCESS = true;
  f.CONNECT_HANDLE = 7;
  // Set equal to the handle so a change made by the late reply shows.
  f.CONNECT_HANDLE_RECEIVE = 7;
  link_->UDPC().SendBuffer(Addresses[0], buildCONNECT(7));
  // Thirty passes of about 1 ms end well before the 150 ms delay, so the reply comes after the
  // wait.
  EXPECT_FALSE(waitFor([&] { return f.CONNECT_RECEIVE; }, 30));
  f.CONNECT_PROCESS = false;  // the attempt gave up
  EXPECT_TRUE(waitFor([&] { return f.CONNECT_HANDLE_RECEIVE != 7; }));
  EXPECT_FALSE(f.CONNECT_RECEIVE);
  // The reply arrives with no test in progress, so it overwrites the received handle with 253 and
  // leaves CONNECT_RECEIVE clear.
  EXPECT_EQ(f.CONNECT_HANDLE_RECEIVE, 253);
}

TEST_F(LoopbackLink, EmptyAndOversizeDatagramsFromAController) {
  THxUdpSocket raw;
  raw.OpenSocket();
  // Bound to controller 3's address, so the datagrams come from a configured controller and are
  // not dropped for their sender.
  raw.SetServerAddress(Addresses[2]);
  raw.SetPort("0");
  raw.SetListening(true, AddressReuse::Exclusive);
  raw.SetRemoteAddress("127.0.0.1");
  raw.SetRemotePort(std::to_string(link_->ListeningPort()));
  // An empty datagram is sent first; the levels reply after it must still be taken, so the
  // receiver outlives it.
  ASSERT_TRUE(raw.SendData({}));
  std::vector<std::uint8_t> big(60000, 0x11);
  const auto reply = buildLevelsReply(3, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  // A valid levels reply for controller 3 fills the front of a 60,000-byte datagram; only its
  // first bytes are read.
  std::copy(reply.begin(), reply.end(), big.begin());
  ASSERT_TRUE(raw.SendData(big));
  ASSERT_TRUE(waitFor([&] { return recorder_.levels == 1; }));
  EXPECT_EQ(leds_->LEDS[3].LightLevels[15], 9);
}

TEST_F(LoopbackLink, NewAddressCommandAndItsRestart) {
  struct Case {
    const char* address;
    const char* mac;
    SetIpOutcome outcome;
    const char* addressBytes;
  };
  const Case cases[] = {
      {"10.1.2", "00:1F:00:00:00:32", SetIpOutcome::TooFewAddressParts, nullptr},
      {"10.1.2.3", "00:1F:00:00:32", SetIpOutcome::TooFewMacParts, nullptr},
      {"10.1.x.3", "00:1F:00:00:00:32", SetIpOutcome::NotANumber, nullptr},
      {"10..1.2.300", "00:1F:F:00:00:32", SetIpOutcome::Sent, "\x0A\x01\x02\x2C"},
  };
  int sent = 0;
  for (const auto& c : cases) {
    const auto before = sleeps_;
    // The last argument supplies the address to send to; the host name is passed as a UTF-16
    // string.
    EXPECT_EQ(link_->SendNewAddress(c.address, c.mac, u"LED1", [] { return std::string(Addresses[0]); }),
              c.outcome)
        << c.address;
    if (c.outcome != SetIpOutcome::Sent) {
      // A command refused for its arguments neither sends nor waits.
      EXPECT_EQ(sleeps_, before) << c.address;
      continue;
    }
    // Between SETIP and RESET the link waits SetIpResetRounds sleeps.
    EXPECT_EQ(sleeps_ - before, SetIpResetRounds);
    sent += 2;
    ASSERT_TRUE(sim(1).waitForCount(static_cast<std::size_t>(sent), 2s));
    const auto got = sim(1).received();
    const auto& setip = got[got.size() - 2].bytes;
    const auto& reset = got.back().bytes;
    ASSERT_EQ(setip.size(), 34u);
    // The empty part between the two dots is skipped and 300 wraps to 44 (300 - 256), giving 10,
    // 1, 2 and 44.
    EXPECT_EQ(std::string(setip.begin() + 5, setip.begin() + 9), c.addressBytes);
    EXPECT_EQ(setip[11], 0x00);  // "F" alone gives 0
    // The host name is written as 8-bit characters and ends with a zero byte.
    EXPECT_EQ(std::string(setip.begin() + 15, setip.begin() + 20), std::string("LED1\0", 5));
    EXPECT_EQ(std::string(reset.begin(), reset.begin() + 5), "RESET");
    // RESET carries the same payload as SETIP from byte 10 on, so the controller restarts with the
    // new address.
    EXPECT_EQ(std::vector<std::uint8_t>(reset.begin() + 10, reset.end()),
              std::vector<std::uint8_t>(setip.begin() + 10, setip.end()));
  }
  // Only the case that was sent reached the controller: two datagrams, no more.
  EXPECT_EQ(sim(1).receivedCount(), static_cast<std::size_t>(sent));
}

TEST_F(LoopbackLink, PageProgramAndReadBackDuringAnUpload) {
  auto& f = link_->Flags();
  // Page replies count only while an upload is in progress.
  f.UPGRADE_PROCESS = true;
  std::array<std::uint8_t, FlashPageSize> page{};
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(255 - i);
  link_->UDPC().SendBuffer(Addresses[0], buildERASE(8192));  // programming only clears bits
  link_->UDPC().SendBuffer(Addresses[0], buildPPAGE(8192, page));
  ASSERT_TRUE(waitFor([&] { return f.UPGRADE_RPAGE; }));
  // A program reply sets UPGRADE_RPAGE but leaves the stored page as it was, still zero.
  EXPECT_EQ(f.UPGRADE_PAGE[0], 0);  // a program reply carries no page
  // Cleared so the next wait can only end on the read reply.
  f.UPGRADE_RPAGE = false;
  link_->UDPC().SendBuffer(Addresses[0], buildRPAGE(8192));
  ASSERT_TRUE(waitFor([&] { return f.UPGRADE_RPAGE; }));
  EXPECT_EQ(f.UPGRADE_PAGE, page);
}

TEST_F(LoopbackLink, SettingsCommand) {
  // "x" is not a number, so nothing is sent; controller 0 is refused below as well.
  EXPECT_FALSE(link_->SendSettings(1, {"2", "1", "x", "7", "128", "48"}));
  EXPECT_FALSE(link_->SendSettings(0, {"2", "1", "3", "7", "128", "48"}));
  EXPECT_TRUE(link_->SendSettings(1, {"2", "1", "3", "263", "128", "48"}));
  ASSERT_TRUE(sim(1).waitForCount(1, 2s));
  const auto d = sim(1).received()[0].bytes;
  // 263 goes out as 7, the setting wrapped to one byte (263 - 256).
  EXPECT_EQ(d, (std::vector<std::uint8_t>{'S', 'E', 'T', 'U', 'S', 'T', 2, 1, 3, 7, 0, 0x80, 0x30, 0}));
}

}  // namespace
}  // namespace pelorin
