#include "link/socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/queued_handover.h"
#include "support/poll_until.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

TEST(SocketErrors, TextsFollowTheTable) {
  EXPECT_EQ(SocketErrorText(0), "No Error");
  EXPECT_EQ(SocketErrorText(10048), "Address already in use");
  EXPECT_EQ(SocketErrorText(11004), "");
  EXPECT_EQ(SocketErrorText(12345), "Not a WinSock error");
  EXPECT_EQ(SocketErrorText(WinsockCodeOf(EADDRINUSE)), "Address already in use");
  EXPECT_EQ(SocketErrorText(WinsockCodeOf(ECONNREFUSED)), "Connection refused");
  EXPECT_EQ(SocketErrorText(WinsockCodeOf(ENOENT)), "Not a WinSock error");
}

TEST(SocketTexts, PortRules) {
  EXPECT_EQ(ParsePortText(" 6100 ")->port, 6100);
  EXPECT_EQ(ParsePortText(" 6100 ")->text, "6100");
  EXPECT_EQ(ParsePortText("70000")->port, 70000 & 0xFFFF);  // the number's low 16 bits
  EXPECT_FALSE(ParsePortText("  ").has_value());
  try {
    (void)ParsePortText(" no-such-service ");
    FAIL() << "no error";
  } catch (const SocketError& e) {
    EXPECT_STREQ(e.what(), "Invalid port: no-such-service");
  }
  if (std::filesystem::exists("/etc/services")) {
    const auto domain = ParsePortText("domain");
    ASSERT_TRUE(domain.has_value());
    EXPECT_EQ(domain->port, 53);
    EXPECT_EQ(domain->text, "53");
  }
}

TEST(SocketTexts, AddressRules) {
  EXPECT_EQ(ParseAddressText(" 127.0.0.1 ")->text, "127.0.0.1");
  EXPECT_EQ(ParseAddressText("255.255.255.255")->address.s_addr, 0xFFFFFFFFu);
  EXPECT_FALSE(ParseAddressText("").has_value());
}

TEST(SocketLayer, BindingWithoutPortIsAnError) {
  THxUdpSocket s;
  s.OpenSocket();
  s.SetPort("");
  EXPECT_EQ(s.PortText(), UNSET);
  EXPECT_THROW((void)s.BindSocket(AddressReuse::Exclusive), SocketError);
  s.CloseSocket();
  s.CloseSocket();  // nothing held: nothing happens
  EXPECT_EQ(s.GetSocket(), -1);
}

// A plain sender on loopback for feeding the receiver.
class Sender {
 public:
  Sender() { socket_.OpenSocket(); }
  void send(std::uint16_t port, std::span<const std::uint8_t> bytes, const char* to = "127.0.0.1") {
    socket_.SetRemoteAddress(to);
    socket_.SetRemotePort(std::to_string(port));
    ASSERT_TRUE(socket_.SendData(bytes));
  }
  void send(std::uint16_t port, std::string_view text, const char* to = "127.0.0.1") {
    send(port, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), to);
  }

 private:
  THxUdpSocket socket_;
};

// A receiver on an ephemeral loopback port whose hand-overs the test thread runs.
class ReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(receiver_.SetListeningPort("0", "127.0.0.1"));
    port_ = receiver_.BoundPort();
    ASSERT_NE(port_, 0);
  }

  // Runs hand-overs until `count` datagrams came.
  bool pumpUntil(std::size_t count) {
    return test::pollUntil([&] {
      handover_.runPending();
      return got_.size() >= count;
    });
  }

  QueuedHandover handover_;
  std::vector<std::string> got_;
  std::vector<std::string> notices_;
  std::string from_, fromPort_;
  THxUdp receiver_{
      handover_,
      [this](std::span<const std::uint8_t> bytes, const std::string& ip, const std::string& port) {
        const std::string text(bytes.begin(), bytes.end());
        if (text == "throw") throw std::runtime_error("boom");
        got_.push_back(text);
        from_ = ip;
        fromPort_ = port;
      },
      [this](const std::string& t) { notices_.push_back(t); }};
  Sender sender_;
  std::uint16_t port_ = 0;
};

TEST_F(ReceiverTest, HandsOverDatagramsInOrderWithTheirSender) {
  sender_.send(port_, "first");
  sender_.send(port_, "second, longer");
  ASSERT_TRUE(pumpUntil(2));
  EXPECT_EQ(got_, (std::vector<std::string>{"first", "second, longer"}));
  EXPECT_EQ(from_, "127.0.0.1");
  EXPECT_NE(fromPort_, "");
}

TEST_F(ReceiverTest, EmptyDatagramIsConsumedAndTheLoopGoesOn) {
  sender_.send(port_, std::span<const std::uint8_t>{});
  sender_.send(port_, "after");
  ASSERT_TRUE(pumpUntil(1));
  EXPECT_EQ(got_, std::vector<std::string>{"after"});
}

TEST_F(ReceiverTest, HandlerErrorIsNotifiedAndReceivingGoesOn) {
  sender_.send(port_, "throw");
  sender_.send(port_, "next");
  ASSERT_TRUE(pumpUntil(1));
  EXPECT_EQ(got_, std::vector<std::string>{"next"});
  ASSERT_TRUE(pumpUntil(1));
  // The notice is handed over like a datagram; run what is left.
  test::pollUntil([&] {
    handover_.runPending();
    return !notices_.empty();
  });
  EXPECT_EQ(notices_, std::vector<std::string>{"Exception: boom"});
}

TEST_F(ReceiverTest, OversizeDatagramArrivesWhole) {
  const std::string big(60000, 'x');
  sender_.send(port_, big);
  ASSERT_TRUE(pumpUntil(1));
  EXPECT_EQ(got_.front().size(), big.size());
}

// The receive thread waits for a datagram a second at a time, and a stop wakes it at once. A stop
// that did not wake it takes what is left of that second: the bound lies below the second, far
// above a join on two busy cores under the sanitizers (milliseconds).
constexpr auto kWellWithinThePollsSecond = 800ms;

TEST(Receiver, DestroyedWhileItsThreadWaitsForAHandOver) {
  std::atomic<int> queued = 0;
  QueuedHandover nobodyPumps([&] { ++queued; });
  std::atomic<int> handled = 0;
  auto receiver = std::make_unique<THxUdp>(nobodyPumps, [&](auto, auto&, auto&) { ++handled; });
  ASSERT_TRUE(receiver->SetListeningPort("0", "127.0.0.1"));
  Sender sender;
  sender.send(receiver->BoundPort(), "waits forever");
  // The receive thread has queued the datagram's work and waits in the hand-over.
  ASSERT_TRUE(test::pollUntil([&] { return queued > 0; }));
  const auto start = std::chrono::steady_clock::now();
  receiver.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWellWithinThePollsSecond);
  EXPECT_EQ(nobodyPumps.runPending(), 0);  // the cancelled work never runs
  EXPECT_EQ(handled, 0);
}

TEST(Receiver, StopsPromptlyWhenIdle) {
  InlineHandover inline_;
  std::atomic<int> handled = 0;
  auto receiver = std::make_unique<THxUdp>(inline_, [&](auto, auto&, auto&) { ++handled; });
  ASSERT_TRUE(receiver->SetListeningPort("0", "127.0.0.1"));
  // One datagram handled: the receive thread runs its loop and goes back to waiting for the next.
  Sender().send(receiver->BoundPort(), "one");
  ASSERT_TRUE(test::pollUntil([&] { return handled > 0; }));
  const auto start = std::chrono::steady_clock::now();
  receiver.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWellWithinThePollsSecond);
}

TEST(Receiver, PortHeldByAnotherSocketIsNotifiedAndNothingStarts) {
  THxUdpSocket holder;
  holder.OpenSocket();
  holder.SetServerAddress("127.0.0.1");
  holder.SetPort("0");
  holder.SetListening(true, AddressReuse::Exclusive);
  ASSERT_TRUE(holder.Listening());

  InlineHandover inline_;
  std::vector<std::string> notices;
  auto receiver = std::make_unique<THxUdp>(inline_, THxUdp::DataHandler{},
                                           [&](const std::string& t) { notices.push_back(t); });
  EXPECT_FALSE(receiver->SetListeningPort(std::to_string(holder.BoundPort()), "127.0.0.1"));
  EXPECT_EQ(notices, std::vector<std::string>{"Address already in use"});
  const auto start = std::chrono::steady_clock::now();
  receiver.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWellWithinThePollsSecond);
}

TEST(Receiver, DestinationMustBeSetBeforeSending) {
  InlineHandover inline_;
  THxUdp receiver(inline_);
  const std::array<std::uint8_t, 1> byte{1};
  EXPECT_THROW((void)receiver.SendData(byte), SocketError);
  receiver.SetDestinationAddress("127.0.0.1");
  EXPECT_THROW((void)receiver.SendData(byte), SocketError);
}

// The reply port is the program's alone: whatever holds it first, on any address and whether or
// not it asks to share, the other side's bind is "Address already in use" (a second copy of the
// program, or anything else on the port, never gets half of the controllers' replies).
TEST(Receiver, TheReplyPortIsBoundExclusively) {
  const struct {
    const char* what;
    const char* address;
    AddressReuse reuse;
  } holders[] = {
      {"a socket on all addresses that asks to share", "", AddressReuse::Shared},
      {"a controller on another loopback address that asks to share", "127.0.0.2", AddressReuse::Shared},
      {"a socket on the program's own address", "127.0.0.1", AddressReuse::Exclusive},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.what);
    THxUdpSocket holder;
    holder.OpenSocket();
    if (*h.address != '\0') holder.SetServerAddress(h.address);
    holder.SetPort("0");
    holder.SetListening(true, h.reuse);
    ASSERT_TRUE(holder.Listening());

    // Held first: the program's bind on all addresses fails and says why.
    InlineHandover inline_;
    THxUdp program(inline_);
    EXPECT_FALSE(program.SetListeningPort(std::to_string(holder.BoundPort())));
    EXPECT_EQ(program.BindError(), "Address already in use");

    // Bound first by the program: the other socket cannot join it.
    ASSERT_TRUE(program.SetListeningPort("0"));
    EXPECT_EQ(program.BindError(), "");
    THxUdpSocket late;
    late.OpenSocket();
    if (*h.address != '\0') late.SetServerAddress(h.address);
    late.SetPort(std::to_string(program.BoundPort()));
    late.SetListening(true, h.reuse);
    EXPECT_FALSE(late.Listening());
    EXPECT_EQ(late.BindError(), "Address already in use");
  }
}

}  // namespace
}  // namespace pelorin
