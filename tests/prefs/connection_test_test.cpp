// The connection test against simulated controllers on loopback: the link's reply port on
// 127.0.0.1, the controllers on 127.0.0.71..73 at one ephemeral port. The waits run on a fast
// sleeper; replies reach the flags through the queued hand-over, as in the program.

#include "prefs/connection_test.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/queued_handover.h"
#include "sim_controller.h"
#include "support/fake_dialogs.h"
#include "support/loopback_link.h"
#include "support/poll_until.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
constexpr std::array<const char*, 3> Addresses{"127.0.0.71", "127.0.0.72", "127.0.0.73"};

std::string wordOf(const std::vector<std::uint8_t>& bytes) { return sim::leadingWord(bytes); }

// Replies from a controller's address (any port) to the link's reply port, as a script decides.
class ScriptedReplies {
 public:
  ScriptedReplies(const std::string& from, std::uint16_t to) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &a.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(to);
    inet_pton(AF_INET, "127.0.0.1", &to_.sin_addr);
  }
  ~ScriptedReplies() { ::close(fd_); }
  ScriptedReplies(const ScriptedReplies&) = delete;
  ScriptedReplies& operator=(const ScriptedReplies&) = delete;
  void connectReply(std::uint8_t handle) {
    const auto d = buildConnectReply(handle);
    ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

struct Replies : LinkObserver {
  std::atomic<int> infos = 0, levels = 0, lights = 0;
  void infoReceived(int) override { ++infos; }
  void levelsReceived(int) override { ++levels; }
  void lightReceived(int) override { ++lights; }
};

class ConnectionTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sims_ = test::startControllers(*leds_, Addresses, test::HallDisplays::None);
    ASSERT_EQ(sims_.size(), 3u);
    link_ = std::make_unique<DisplayLink>(*leds_, handover_, clock_, pump(), test::loopbackLink(sims_));
    observed_ = link_->AttachObserver(replies_);
    ASSERT_TRUE(test::startLinkWithReplies(*link_, sims_));
    ConnectionTest::Hooks hooks;
    hooks.setLamp = [this](int n, LampColour c) { lamps_.push_back({n, c}); };
    hooks.setTestNumber = [this](int n) { target_ = n; };
    test_ = std::make_unique<ConnectionTest>(*link_, *leds_, progress_, pump(), std::move(hooks));
  }

  // A pass sleeps `passSleep_`: a millisecond, as the program's, so an answer has the second of an
  // attempt's thousand passes to come however busy the machine is; a test of silence makes the
  // passes shorter.
  EventPump pump() {
    return EventPump{[this] { handover_.runPending(); }, [this] { std::this_thread::sleep_for(passSleep_); }};
  }

  // Sends a marker through the link's own socket to every controller and waits until each has it:
  // whatever the link sent before has arrived by then.
  // The marker itself is waited for, not any one more datagram: one the link sent before it may
  // not have been taken yet.
  void sendMarkerAndWait() {
    static constexpr std::uint8_t kMarker[] = {'M', 'A', 'R', 'K', 'E', 'R'};
    for (std::size_t i = 0; i < sims_.size(); ++i) {
      const auto markers = [&] {
        const auto got = sims_[i]->received();
        return std::count_if(got.begin(), got.end(),
                             [](const auto& d) { return wordOf(d.bytes) == "MARKER"; });
      };
      const auto before = markers();
      ASSERT_TRUE(link_->UDPC().SendBuffer(Addresses[i], kMarker));
      ASSERT_TRUE(test::pollUntil([&] { return markers() > before; }));
    }
  }

  std::vector<std::string> words(int controller) const {
    std::vector<std::string> w;
    for (const auto& d : sims_[static_cast<std::size_t>(controller - 1)]->received())
      w.push_back(wordOf(d.bytes));
    return w;
  }
  std::vector<std::uint8_t> connectHandles(int controller) const {
    std::vector<std::uint8_t> h;
    for (const auto& d : sims_[static_cast<std::size_t>(controller - 1)]->received())
      if (wordOf(d.bytes) == "CONNECT") h.push_back(d.bytes[7]);
    return h;
  }
  // Sends a scripted CONNECT reply for each CONNECT controller 1 receives; the sim's own replies
  // are dropped.
  void script(std::function<std::optional<std::uint8_t>(int count, std::uint8_t handle)> answer) {
    scripted_ = std::make_unique<ScriptedReplies>(Addresses[0], link_->ListeningPort());
    sims_[0]->setFault({sim::Fault::Drop});
    // The controller calls a copy of the log each time: the count lives outside it.
    auto count = std::make_shared<std::atomic<int>>(0);
    sims_[0]->setLog([this, answer, count](const sim::ReceivedDatagram& d) {
      if (wordOf(d.bytes) != "CONNECT") return;
      if (const auto h = answer(++*count, d.bytes[7])) scripted_->connectReply(*h);
    });
  }

  using Lamp = std::pair<int, LampColour>;
  ManualClock clock_{fromCivil(2016, 5, 12, 10, 0)};
  std::unique_ptr<LedBuffers> leds_ = std::make_unique<LedBuffers>();
  QueuedHandover handover_;
  std::vector<std::unique_ptr<sim::SimController>> sims_;
  std::unique_ptr<DisplayLink> link_;
  std::unique_ptr<ScriptedReplies> scripted_;
  testing::FakeProgressWindow progress_;
  Replies replies_;
  Attachment observed_;  // detached before the link goes
  std::unique_ptr<ConnectionTest> test_;
  std::vector<Lamp> lamps_;
  int target_ = 0;
  std::chrono::microseconds passSleep_{1000};
};

TEST_F(ConnectionTestTest, AnsweredLampTurnsGreenAndAsksForInformationLevelsAndLight) {
  ASSERT_TRUE(test_->LampTest(2));
  EXPECT_EQ(lamps_, (std::vector<Lamp>{{2, LampColour::Black}, {2, LampColour::Green}}));
  EXPECT_EQ(progress_.inits, 1);
  EXPECT_EQ(progress_.title, "Test 1 połączenia z 127.0.0.72");
  EXPECT_EQ(progress_.max, ReplyWaitRounds);
  EXPECT_FALSE(progress_.visible);
  ASSERT_TRUE(sims_[1]->waitForCount(4, 10s));
  EXPECT_EQ(words(2), (std::vector<std::string>{"CONNECT", "GETINFO", "GPWMTAB", "GETLIGHT"}));
  EXPECT_EQ(target_, 2);
  EXPECT_FALSE(link_->Flags().CONNECT_PROCESS);
  // The replies are taken whenever they come.
  for (int i = 0; i < 2000 && replies_.lights == 0; ++i) link_->WaitPasses(1);
  EXPECT_EQ(replies_.infos, 1);
  EXPECT_EQ(replies_.levels, 1);
  EXPECT_EQ(replies_.lights, 1);
  EXPECT_TRUE(words(1).empty());
}

TEST_F(ConnectionTestTest, SilentControllerGetsThreeAttemptsWithFreshHandlesThenRed) {
  passSleep_ = 0us;
  sims_[0]->setFault({sim::Fault::Drop});
  const std::uint8_t before = link_->Flags().CONNECT_HANDLE;
  EXPECT_FALSE(test_->LampTest(1));
  EXPECT_EQ(lamps_, (std::vector<Lamp>{{1, LampColour::Black}, {1, LampColour::Red}}));
  EXPECT_EQ(progress_.inits, 3);
  EXPECT_EQ(progress_.title, "Test 3 połączenia z 127.0.0.71");
  EXPECT_EQ(progress_.pos, ReplyWaitRounds + 1);
  ASSERT_TRUE(sims_[0]->waitForCount(3, 10s));
  EXPECT_EQ(connectHandles(1), (std::vector<std::uint8_t>{static_cast<std::uint8_t>(before + 1),
                                                          static_cast<std::uint8_t>(before + 2),
                                                          static_cast<std::uint8_t>(before + 3)}));
  EXPECT_EQ(words(1).size(), 3u);  // no information requests
  EXPECT_EQ(target_, 0);
  EXPECT_FALSE(link_->Flags().CONNECT_PROCESS);
}

TEST_F(ConnectionTestTest, WrongHandleFailsEachAttemptAtOnce) {
  script([](int, std::uint8_t handle) { return static_cast<std::uint8_t>(handle + 1); });
  EXPECT_FALSE(test_->LampTest(1));
  EXPECT_EQ(lamps_.back(), (Lamp{1, LampColour::Red}));
  EXPECT_EQ(progress_.inits, 3);
  EXPECT_LT(progress_.pos, ReplyWaitRounds);  // ended by the reply, not by the count
  EXPECT_EQ(words(1), (std::vector<std::string>(3, "CONNECT")));
}

TEST_F(ConnectionTestTest, LateEchoOfAnEarlierAttemptDoesNotConfirmTheNextOne) {
  // Attempt 1 unanswered; its echo arrives during attempt 2; attempt 3 is answered.
  std::uint8_t first = 0;
  script([&first](int count, std::uint8_t handle) -> std::optional<std::uint8_t> {
    if (count == 1) {
      first = handle;
      return std::nullopt;
    }
    if (count == 2) return first;
    return handle;
  });
  ASSERT_TRUE(test_->LampTest(1));
  EXPECT_EQ(progress_.inits, 3);
  EXPECT_EQ(lamps_.back(), (Lamp{1, LampColour::Green}));
  ASSERT_TRUE(sims_[0]->waitForCount(6, 10s));
  EXPECT_EQ(words(1),
            (std::vector<std::string>{"CONNECT", "CONNECT", "CONNECT", "GETINFO", "GPWMTAB", "GETLIGHT"}));
}

TEST_F(ConnectionTestTest, HandleWrapsFrom255To0AndAnEchoOf0Succeeds) {
  link_->Flags().CONNECT_HANDLE = 255;
  EXPECT_TRUE(test_->LedConnect(3, 1));
  EXPECT_EQ(connectHandles(3), (std::vector<std::uint8_t>{0}));
  EXPECT_EQ(link_->Flags().CONNECT_HANDLE, 0);
}

TEST_F(ConnectionTestTest, OneAnulujEndsTheWholeLampTest) {
  sims_[0]->setFault({sim::Fault::Drop});
  progress_.cancelAt = 5;
  EXPECT_FALSE(test_->LampTest(1));
  EXPECT_EQ(progress_.inits, 1);
  EXPECT_EQ(lamps_.back(), (Lamp{1, LampColour::Red}));
  EXPECT_FALSE(progress_.visible);
  sendMarkerAndWait();
  EXPECT_EQ(words(1), (std::vector<std::string>{"CONNECT", "MARKER"}));
  EXPECT_FALSE(test_->Running());
}

TEST_F(ConnectionTestTest, ControllersOutsideOneToThreeFailAtOnceWithoutWindowOrDatagram) {
  for (int n : {0, 4, 11, -1}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(test_->LedConnect(n, 1));
  }
  EXPECT_EQ(progress_.inits, 0);
  // A hidden lamp's test turns it red the same way.
  EXPECT_FALSE(test_->LampTest(7));
  EXPECT_EQ(lamps_.back(), (Lamp{7, LampColour::Red}));
  sendMarkerAndWait();
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(words(n), std::vector<std::string>{"MARKER"});
}

TEST_F(ConnectionTestTest, AutomaticTestsAlternateBetweenControllersOneAndTwo) {
  sims_[1]->setFault({sim::Fault::Drop});
  EXPECT_EQ(test_->AutomaticTest(), 1);
  EXPECT_EQ(test_->AutomaticTest(), 2);
  EXPECT_EQ(test_->AutomaticTest(), 1);
  EXPECT_EQ(lamps_, (std::vector<Lamp>{{1, LampColour::Grey},
                                       {1, LampColour::Green},
                                       {2, LampColour::Grey},
                                       {2, LampColour::Red},
                                       {1, LampColour::Grey},
                                       {1, LampColour::Green}}));
  EXPECT_EQ(progress_.inits, 3);  // one attempt each
}

}  // namespace
}  // namespace pelorin
