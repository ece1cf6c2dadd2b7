// The console server over loopback: whole conversations, who is served, and its bounds.

#include "netsvc/console_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "link/hex.h"
#include "netsvc/console_fakes.h"
#include "platform/queued_handover.h"
#include "support/connection_holder.h"
#include "support/poll_until.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using test::ConsoleClient;
using test::sampleSchedule;
using test::scheduleBytes;

class ConsoleServerTest : public ::testing::Test {
 protected:
  void SetUp() override { *schedules_.slot(4) = sampleSchedule(3); }

  void start(ConsoleLimits limits = {}, const char* peers = "127.0.0.1",
             WindowThreadHandover* handover = nullptr, ConsoleWindow* window = nullptr) {
    ConsoleServerConfig config;
    config.address = "127.0.0.1";
    config.port = 0;
    config.limits = limits;
    ConsoleServer::Services s;
    s.window = window != nullptr ? window : &window_;
    s.handover = handover != nullptr ? handover : &handover_;
    s.schedules = &schedules_;
    s.log = log_.sink();
    std::string error;
    server_ = ConsoleServer::start(config, std::move(s), &error);
    ASSERT_NE(server_, nullptr) << error;
    server_->setPeers(parseConsolePeers(peers));
  }

  // Sends one message on a fresh connection and returns everything until the server closes.
  std::vector<std::uint8_t> exchange(const TDataStart& head, std::span<const std::uint8_t> payload = {}) {
    ConsoleClient c(server_->port());
    EXPECT_TRUE(c.connected());
    EXPECT_TRUE(c.send(head, payload));
    bool closed = false;
    auto got = c.readAll(5s, &closed);
    EXPECT_TRUE(closed) << "the server closes after its reply";
    return got;
  }

  test::RecordingWindow window_;
  InlineHandover handover_;
  TodaySchedules schedules_;
  test::LogLines log_;
  std::unique_ptr<ConsoleServer> server_;
};

TEST_F(ConsoleServerTest, ReadReplaceAndReadBackTheSameBytes) {
  start();
  const auto first = exchange({ProtoHarmo, CMD_Get, 4, 0, 0});
  EXPECT_TRUE(first == frameMessage({2, 1, 4, 0, 12}, scheduleBytes(sampleSchedule(3))))
      << first.size() << " bytes";

  sHarmonogram replacement = sampleSchedule(5, 700);
  replacement.entry(2).playsoundbefore = true;
  const auto confirm = exchange({ProtoHarmo, CMD_Send, 4, 0, 0}, scheduleBytes(replacement));
  EXPECT_EQ(testing::toHex(confirm), "00 00 00 0C 02 00 04 00 04 00 00 00 0C 00 00 00");

  const auto again = exchange({ProtoHarmo, CMD_Get, 4, 0, 0});
  EXPECT_TRUE(again == frameMessage({2, 1, 4, 0, 12}, scheduleBytes(replacement)))
      << again.size() << " bytes";
}

TEST_F(ConsoleServerTest, MessagesWithoutReplyKeepTheConnectionForTheNext) {
  start();
  ConsoleClient c(server_->port());
  ASSERT_TRUE(c.connected());
  const auto bay4 = scheduleBytes(sampleSchedule(3));
  ASSERT_TRUE(c.send({ProtoMouse, CMD_LMB_Click, 0, 0, 6'553'650}));
  ASSERT_TRUE(c.send({ProtoMouse, CMD_RMB_Click, 0, 0, (10U << 16) | 20U}));
  ASSERT_TRUE(c.send({9, 1, 0, 0, 0}));                                              // ignored
  ASSERT_TRUE(c.send({ProtoHarmo, CMD_Get, 0, 0, 0}));                               // bay 0: log only
  ASSERT_TRUE(c.send({ProtoHarmo, CMD_Send, 4, 0, 0}, std::span(bay4).first(100)));  // wrong size
  ASSERT_TRUE(c.send({ProtoKey, 0, 65, 0, 0}));
  bool closed = true;
  EXPECT_TRUE(c.readAll(150ms, &closed).empty());
  EXPECT_FALSE(closed);
  ASSERT_TRUE(c.send({ProtoJPG, CMD_Get, 0, 0, 0}));
  const auto reply = c.readAll(5s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(testing::toHex(reply), testing::toHex(frameMessage({1, 1, 0, 0, 12}, *window_.picture)));
  EXPECT_EQ(window_.calls(), (std::vector<std::string>{"L 100,50", "R 10,20", "key 65", "screenshot"}));
  EXPECT_EQ(scheduleBytes(*schedules_.slot(4)), bay4);
}

TEST_F(ConsoleServerTest, AFastPeerIsReadAtItsRateAndTheWindowsShareIsPacedAcrossConnections) {
  const struct {
    const char* what;
    double messagesPerSecond;
    double windowWorkPerSecond;
    int connections;
  } cases[] = {
      {"one connection, paced by its own rate", 100, 1e6, 1},
      {"two connections, paced by the window thread's share", 1e6, 100, 2},
  };
  constexpr int kClicks = 20;
  for (const auto& c : cases) {
    ConsoleLimits limits;
    limits.messagesPerSecond = c.messagesPerSecond;
    limits.messageBurst = 10;
    limits.windowWorkPerSecond = c.windowWorkPerSecond;
    limits.windowWorkBurst = 10;
    test::RecordingWindow window;
    start(limits, "127.0.0.1", nullptr, &window);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> peers;
    for (int n = 0; n < c.connections; ++n) {
      peers.emplace_back([&] {
        ConsoleClient client(server_->port());
        for (int i = 0; i < kClicks; ++i) client.send({ProtoMouse, CMD_LMB_Click, 0, 0, 0});
        client.send({ProtoHarmo, CMD_Get, 4, 0, 0});  // answered, and the connection ends
        (void)client.readAll(10s);
      });
    }
    for (auto& p : peers) p.join();
    // All (clicks + 1) * connections messages, 10 at once, the rest at 100 a second.
    const double units = (kClicks + 1) * c.connections;
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
              (units - 10) / 100 * 0.9)
        << c.what;
    EXPECT_EQ(window.calls().size(), static_cast<std::size_t>(kClicks * c.connections)) << c.what;
    server_.reset();
  }
}

TEST_F(ConsoleServerTest, LengthsNoCommandUsesCloseTheConnectionUnanswered) {
  start();
  const struct {
    const char* bytes;
  } cases[] = {{"00 00 00 00"},
               {"00 00 00 0B 02 00 03 00 04 00 00 00 00 00 00"},
               {"00 00 99 31"},  // 39,217
               {"7F FF FF FF"},
               {"FF FF FF FF"}};
  for (const auto& c : cases) {
    ConsoleClient client(server_->port());
    ASSERT_TRUE(client.send(testing::fromHex(c.bytes)));
    std::size_t received = 99;
    EXPECT_TRUE(client.closedWithin(2s, &received)) << c.bytes;
    EXPECT_EQ(received, 0U) << c.bytes;
  }
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ConsoleServerTest, PeersNotListedAreClosedUnread) {
  start({}, "127.0.0.1");
  const struct {
    const char* local;
    bool served;
  } cases[] = {{"127.0.0.2", false}, {"127.0.0.1", true}};
  for (const auto& c : cases) {
    ConsoleClient client(server_->port(), c.local);
    ASSERT_TRUE(client.connected());
    client.send({ProtoHarmo, CMD_Get, 4, 0, 0});
    bool closed = false;
    const auto got = client.readAll(3s, &closed);
    EXPECT_TRUE(closed) << c.local;
    EXPECT_EQ(!got.empty(), c.served) << c.local;
  }
  EXPECT_EQ(log_.lines().size(), 2U);  // the served request's two lines only

  server_->setPeers(parseConsolePeers(""));  // nobody
  ConsoleClient client(server_->port(), "127.0.0.1");
  client.send({ProtoKey, 0, 65, 0, 0});
  std::size_t received = 99;
  EXPECT_TRUE(client.closedWithin(2s, &received));
  EXPECT_EQ(received, 0U);
  EXPECT_TRUE(window_.calls().empty());
}

TEST_F(ConsoleServerTest, BadPeerEntriesAreLogged) {
  start({}, "127.0.0.1; 127.0.0.x");
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"ConsolePeersIP: pominięto \"127.0.0.x\""}));
}

// A slow message ends at its deadline and a connection beyond the cap at once; a silent one is
// kept however long it stays silent (here longer than every time bound the server is given), with
// the system's keep-alive probes answered meanwhile.
TEST_F(ConsoleServerTest, SlowAndSurplusClientsAreClosedAtTheirBoundsAndASilentOneIsKept) {
  ConsoleLimits limits;
  limits.maxConnections = 2;
  limits.messageDeadline =
      1s;  // long enough for a served message on a loaded machine, shorter than the trickle
  limits.keepAliveIdle = 1s;
  limits.keepAliveInterval = 1s;
  limits.keepAliveProbes = 1;
  start(limits);

  // A message trickled a byte at a time is closed at its deadline, not kept alive by each byte.
  ConsoleClient trickle(server_->port());
  ConsoleClient silent(server_->port());
  ASSERT_TRUE(test::pollUntil([&] { return server_->openConnections() == 2; }));
  ConsoleClient surplus(server_->port());
  // Beyond the cap a connection is closed at once.
  EXPECT_TRUE(surplus.closedWithin(1s));
  EXPECT_FALSE(silent.closedWithin(0ms));

  const auto began = std::chrono::steady_clock::now();
  const auto message = frameMessage({ProtoHarmo, CMD_Get, 4, 0, 0});
  bool trickleClosed = false;
  std::size_t sent = 0;
  std::size_t answered = 0;
  while (sent < message.size() && !trickleClosed) {
    trickle.send(std::span(message).subspan(sent++, 1));
    std::size_t got = 0;
    trickleClosed = trickle.closedWithin(100ms, &got);
    answered += got;
  }
  const auto trickled = std::chrono::steady_clock::now() - began;
  EXPECT_TRUE(trickleClosed);
  EXPECT_LT(sent, message.size()) << "closed before the message was whole";
  EXPECT_EQ(answered, 0U);
  EXPECT_GE(trickled, 950ms);

  // Silent since it connected: past the deadline, past two rounds of keep-alive, still open and
  // served.
  EXPECT_FALSE(silent.closedWithin(2500ms));
  ASSERT_TRUE(silent.send({ProtoHarmo, CMD_Get, 4, 0, 0}));
  bool closed = false;
  EXPECT_TRUE(silent.readAll(5s, &closed) ==
              frameMessage({2, 1, 4, 0, 12}, scheduleBytes(sampleSchedule(3))));
  EXPECT_TRUE(closed);
  // With both gone, a new client is served.
  ASSERT_TRUE(test::pollUntil([&] { return server_->openConnections() == 0; }));
  EXPECT_FALSE(exchange({ProtoHarmo, CMD_Get, 4, 0, 0}).empty());
}

// The accepting thread sleeps while there is nothing to do: no connection, a silent one, or one
// that has been served a message without a reply and waits for the next; a message's deadline
// is still held (the slow client above).
TEST_F(ConsoleServerTest, TheAcceptingThreadMakesNoWakeUpWhileEveryConnectionIsIdle) {
  start();
  const auto wakeUpsInASecond = [&] {
    const auto before = server_->wakeUps();
    std::this_thread::sleep_for(1s);
    return server_->wakeUps() - before;
  };
  EXPECT_EQ(wakeUpsInASecond(), 0U) << "no connection";

  ConsoleClient silent(server_->port());
  ASSERT_TRUE(test::pollUntil([&] { return server_->openConnections() == 1; }));
  EXPECT_EQ(wakeUpsInASecond(), 0U) << "a silent connection";

  // The message's start wakes the thread once, to hold it to its deadline.
  const auto beforeKey = server_->wakeUps();
  ASSERT_TRUE(silent.send({ProtoKey, 0, 0x41, 0, 0}));
  ASSERT_TRUE(test::pollUntil([&] { return window_.calls().size() == 1 && server_->wakeUps() > beforeKey; }));
  EXPECT_EQ(wakeUpsInASecond(), 0U) << "a connection waiting for its next message";

  // Its end wakes the thread, which takes the connection back.
  const auto before = server_->wakeUps();
  ASSERT_TRUE(silent.send({ProtoHarmo, CMD_Get, 4, 0, 0}));
  EXPECT_FALSE(silent.readAll(5s).empty());
  EXPECT_TRUE(
      test::pollUntil([&] { return server_->openConnections() == 0 && server_->wakeUps() > before; }));
}

// One listed peer holds at most its own share of the connections; the other listed peers are
// served meanwhile, and the peer is served again once one of its connections ends.
TEST_F(ConsoleServerTest, APeerBeyondItsOwnCapIsClosedWhileAnotherListedPeerIsServed) {
  start({}, "127.0.0.1; 127.0.0.2");
  const ConsoleLimits defaults;
  ASSERT_LT(defaults.maxConnectionsPerPeer, defaults.maxConnections);
  std::vector<std::unique_ptr<ConsoleClient>> held;
  for (std::size_t i = 0; i < defaults.maxConnectionsPerPeer; ++i)
    held.push_back(std::make_unique<ConsoleClient>(server_->port(), "127.0.0.1"));
  ASSERT_TRUE(test::pollUntil([&] { return server_->openConnections() == defaults.maxConnectionsPerPeer; }));

  ConsoleClient over(server_->port(), "127.0.0.1");
  over.send({ProtoHarmo, CMD_Get, 4, 0, 0});
  std::size_t received = 99;
  EXPECT_TRUE(over.closedWithin(2s, &received));
  EXPECT_EQ(received, 0U);

  ConsoleClient other(server_->port(), "127.0.0.2");
  other.send({ProtoHarmo, CMD_Get, 4, 0, 0});
  EXPECT_EQ(other.readAll(5s).size(), 4 + 12 + sizeof(sHarmonogram));

  held.pop_back();
  EXPECT_TRUE(test::pollUntil([&] {
    ConsoleClient again(server_->port(), "127.0.0.1");
    again.send({ProtoHarmo, CMD_Get, 4, 0, 0});
    return !again.readAll(1s).empty();
  }));
  for (const auto& c : held) EXPECT_FALSE(c->closedWithin(0ms));
}

TEST_F(ConsoleServerTest, OutOfDescriptorsTheServerRestsInsteadOfSpinningAndResumesLater) {
  start();
  {
    test::ConnectionHolder peers(server_->port(), 100, "");
    // Not a descriptor to spare: every connection fails to be accepted.
    test::LoweredOpenFileLimit limit(static_cast<rlim_t>(test::openDescriptors() + 10));
    ASSERT_TRUE(limit.ok());
    limit.takeTheRest();
    ASSERT_EQ(peers.connect(), 100);
    std::this_thread::sleep_for(300ms);
    // A second of it: a loop retrying at once would take the whole second of a core.
    const double cpu = test::processCpuSeconds();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(test::processCpuSeconds() - cpu, 0.25);
    EXPECT_EQ(server_->openConnections(), 0U);
  }
  // The peers went and the limit is back: a new client is served once the closed connections
  // still queued have been taken (beyond the cap of 16 a client is closed unserved).
  bool served = false;
  for (int i = 0; i < 30 && !served; ++i) {
    ConsoleClient c(server_->port());
    served = c.send({ProtoHarmo, CMD_Get, 4, 0, 0}) && !c.readAll(1s).empty();
    if (!served) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(served);
}

// A window whose screenshot waits for the window thread through the hand-over.
class HandoverWindow final : public ConsoleWindow {
 public:
  explicit HandoverWindow(WindowThreadHandover& h) : handover_(h) {}
  std::optional<std::vector<std::uint8_t>> screenshot(std::stop_token cancel) override {
    std::vector<std::uint8_t> jpeg;
    if (!handover_.runAndWait([&] { jpeg = {1, 2, 3}; }, cancel)) return std::nullopt;
    return jpeg;
  }
  void click(ClickPoint, MouseButton, std::stop_token) override {}
  void keyPress(std::uint8_t, std::stop_token) override {}

 private:
  WindowThreadHandover& handover_;
};

TEST_F(ConsoleServerTest, WaitsForAWindowThreadThatNeverComesEndAtTheDeadlineAndAtStop) {
  std::atomic<int> queued = 0;
  QueuedHandover stuck([&queued] { ++queued; });  // nobody runs its work
  HandoverWindow window(stuck);
  ConsoleLimits limits;
  limits.messageDeadline = 300ms;
  start(limits, "127.0.0.1", &stuck, &window);

  ConsoleClient first(server_->port());
  first.send({ProtoJPG, CMD_Get, 0, 0, 0});
  const auto t0 = std::chrono::steady_clock::now();
  std::size_t received = 99;
  EXPECT_TRUE(first.closedWithin(3s, &received));
  EXPECT_EQ(received, 0U);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);

  ConsoleClient second(server_->port());
  second.send({ProtoHarmo, CMD_Get, 4, 0, 0});
  ConsoleClient third(server_->port());
  third.send({ProtoJPG, CMD_Get, 0, 0, 0});
  ASSERT_TRUE(test::pollUntil([&] { return queued == 3; })) << "both wait for the window thread";
  const auto t1 = std::chrono::steady_clock::now();
  server_->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t1, 3s);
  EXPECT_EQ(server_->openConnections(), 0U);
  EXPECT_TRUE(second.closedWithin(1s));
  EXPECT_TRUE(third.closedWithin(1s));
}

TEST(ConsoleServerStart, APortInUseIsReportedNotThrown) {
  ConsoleServerConfig config;
  config.address = "127.0.0.1";
  config.port = 0;
  auto first = ConsoleServer::start(config, {});
  ASSERT_NE(first, nullptr);
  config.port = first->port();
  std::string error;
  // SO_REUSEADDR does not let two listeners share a port.
  EXPECT_EQ(ConsoleServer::start(config, {}, &error), nullptr);
  EXPECT_NE(error.find(std::to_string(config.port)), std::string::npos) << error;
  config.address = "localhost";
  EXPECT_EQ(ConsoleServer::start(config, {}, &error), nullptr);
}

}  // namespace
}  // namespace pelorin
