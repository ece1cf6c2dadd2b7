// One console message at a time: the rows it matches, what they do, the reply and the log.

#include "netsvc/console_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "link/hex.h"
#include "netsvc/console_fakes.h"
#include "platform/queued_handover.h"
#include "support/poll_until.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using test::body;
using test::sampleSchedule;
using test::scheduleBytes;

const PeerName kPeer{"127.0.0.1", "40000"};

struct Fixture {
  test::RecordingWindow window;
  InlineHandover handover;
  TodaySchedules schedules;
  test::LogLines log;
  ScreenshotTurn turn;
  ConsoleContext ctx;

  Fixture() {
    *schedules.slot(4) = sampleSchedule(3);
    ctx.window = &window;
    ctx.handover = &handover;
    ctx.schedules = &schedules;
    ctx.log = log.sink();
    ctx.turn = &turn;
  }
  ConsoleOutcome serve(const std::vector<std::uint8_t>& b) {
    return serveConsoleMessage(b, kPeer, ctx, {}, std::chrono::steady_clock::now() + 1s);
  }
};

std::string harmoLine(int command, int bay, std::size_t size) {
  return "Przyszły dane harmonogramu:127.0.0.1:40000 Proto:2 CMD:" + std::to_string(command) +
         " LED:" + std::to_string(bay) + " SIZE:" + std::to_string(size);
}

TEST(ConsoleMessage, RowsRepliesAndLog) {
  using Next = ConsoleOutcome::Next;
  const std::vector<std::uint8_t> jpeg = test::RecordingWindow().picture.value();
  const auto bay4 = scheduleBytes(sampleSchedule(3));
  const std::vector<std::uint8_t> tail(100, 0xAB);  // a longer body than the command needs
  const struct {
    const char* name;
    std::vector<std::uint8_t> body;
    Next next;
    std::vector<std::uint8_t> reply;
    std::vector<std::string> calls;
    std::vector<std::string> log;
  } cases[] = {
      {"screenshot",
       body({1, 3, 0, 0, 0}),
       Next::ReplyAndClose,
       frameMessage({1, 1, 0, 0, 12}, jpeg),
       {"screenshot"},
       {}},
      {"screenshot, longer body",
       body({1, 3, 7, 0, 99}, tail),
       Next::ReplyAndClose,
       frameMessage({1, 1, 0, 0, 12}, jpeg),
       {"screenshot"},
       {}},
      {"screenshot family, other command", body({1, 1, 0, 0, 0}), Next::KeepOpen, {}, {}, {}},
      {"left click", body({3, 5, 0, 0, 6'553'650}), Next::KeepOpen, {}, {"L 100,50"}, {}},
      {"right click", body({3, 6, 0, 0, 0xFFFF0000}), Next::KeepOpen, {}, {"R 65535,0"}, {}},
      {"mouse, other command", body({3, 3, 0, 0, 0}), Next::KeepOpen, {}, {}, {}},
      {"key A", body({4, 0, 65, 0, 0}), Next::KeepOpen, {}, {"key 65"}, {"KEY :65 A"}},
      {"key, any command, low byte",
       body({4, 9, 0x141, 0, 0}),
       Next::KeepOpen,
       {},
       {"key 65"},
       {"KEY :321 Ł"}},
      {"key Enter", body({4, 1, 13, 0, 0}), Next::KeepOpen, {}, {"key 13"}, {"KEY :13 \\x0D"}},
      {"schedule of bay 4",
       body({2, 3, 4, 0, 0}),
       Next::ReplyAndClose,
       frameMessage({2, 1, 4, 0, 12}, bay4),
       {},
       {harmoLine(3, 4, 12), "Wysyłamy harmonogram nr:4"}},
      {"schedule of bay 9 (empty)",
       body({2, 3, 9, 0, 0}),
       Next::ReplyAndClose,
       frameMessage({2, 1, 9, 0, 12}, scheduleBytes(sHarmonogram{})),
       {},
       {harmoLine(3, 9, 12), "Wysyłamy harmonogram nr:9"}},
      {"schedule of bay 0", body({2, 3, 0, 0, 0}), Next::KeepOpen, {}, {}, {harmoLine(3, 0, 12)}},
      {"schedule of bay 10", body({2, 3, 10, 0, 0}), Next::KeepOpen, {}, {}, {harmoLine(3, 10, 12)}},
      {"schedule family, command 2", body({2, 2, 4, 0, 0}), Next::KeepOpen, {}, {}, {harmoLine(2, 4, 12)}},
      {"replacement one byte short",
       body({2, 1, 4, 0, 0}, std::span(bay4).first(bay4.size() - 1)),
       Next::KeepOpen,
       {},
       {},
       {harmoLine(1, 4, 39'215)}},
      {"replacement for bay 10",
       body({2, 1, 10, 0, 0}, bay4),
       Next::KeepOpen,
       {},
       {},
       {harmoLine(1, 10, 39'216)}},
      {"unknown family", body({9, 3, 4, 0, 0}), Next::KeepOpen, {}, {}, {}},
      {"family 0", body({0, 0, 0, 0, 0}), Next::KeepOpen, {}, {}, {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    const ConsoleOutcome out = f.serve(c.body);
    EXPECT_EQ(out.next, c.next) << c.name;
    EXPECT_TRUE(out.reply == c.reply)
        << c.name << ": " << out.reply.size() << " bytes, expected " << c.reply.size();
    EXPECT_EQ(f.window.calls(), c.calls) << c.name;
    EXPECT_EQ(f.log.lines(), c.log) << c.name;
    EXPECT_EQ(scheduleBytes(*f.schedules.slot(4)), bay4) << c.name << ": bay 4 must stay as it was";
  }
}

TEST(ConsoleMessage, ReplacementTakenExactlyAsSentOrRefusedWhole) {
  sHarmonogram sent = sampleSchedule(2, 600);
  sent.entry(1).used = false;
  sent.entry(2).playsound = true;
  sent.entry(2).show = 7;     // read by nothing, kept as sent
  sent.entry(5).time = 2000;  // past the count: not in force, kept as sent
  Fixture f;
  const ConsoleOutcome out = f.serve(body({2, 1, 4, 0, 0}, scheduleBytes(sent)));
  EXPECT_EQ(out.next, ConsoleOutcome::Next::ReplyAndClose);
  EXPECT_EQ(testing::toHex(out.reply), "00 00 00 0C 02 00 04 00 04 00 00 00 0C 00 00 00");
  EXPECT_EQ(scheduleBytes(*f.schedules.slot(4)), scheduleBytes(sent));

  sHarmonogram hostile = sampleSchedule(3);
  hostile.entry(3).RozkladPos = 5000;
  const auto before = scheduleBytes(*f.schedules.slot(4));
  const ConsoleOutcome refused = f.serve(body({2, 1, 4, 0, 0}, scheduleBytes(hostile)));
  EXPECT_EQ(refused.next, ConsoleOutcome::Next::KeepOpen);  // no reply, the connection stays open
  EXPECT_TRUE(refused.reply.empty());
  EXPECT_EQ(scheduleBytes(*f.schedules.slot(4)), before);
  const auto lines = f.log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Odrzucony harmonogram nr:4 wpis 3: RozkladPos 5000");
}

// A hand-over that no longer takes work (the window is closing).
class ClosedHandover final : public WindowThreadHandover {
 public:
  using WindowThreadHandover::runAndWait;
  bool runAndWait(std::function<void()>, std::stop_token) override { return false; }
};

TEST(ConsoleMessage, NoWindowThreadOrNoPictureClosesUnanswered) {
  Fixture f;
  ClosedHandover closed;
  f.ctx.handover = &closed;
  EXPECT_EQ(f.serve(body({2, 3, 4, 0, 0})).next, ConsoleOutcome::Next::Close);
  EXPECT_EQ(f.serve(body({2, 1, 4, 0, 0}, scheduleBytes(sampleSchedule(1)))).next,
            ConsoleOutcome::Next::Close);
  EXPECT_EQ(scheduleBytes(*f.schedules.slot(4)), scheduleBytes(sampleSchedule(3)));
  f.window.picture.reset();
  EXPECT_EQ(f.serve(body({1, 3, 0, 0, 0})).next, ConsoleOutcome::Next::Close);
  f.ctx.window = nullptr;  // input without a window is dropped
  EXPECT_EQ(f.serve(body({3, 5, 0, 0, 0})).next, ConsoleOutcome::Next::KeepOpen);
  EXPECT_EQ(f.serve(body({1, 3, 0, 0, 0})).next, ConsoleOutcome::Next::Close);
}

TEST(ConsoleMessage, AScheduleRequestWaitsForTheWindowThreadUntilCancelled) {
  Fixture f;
  std::atomic<int> handedOver = 0;
  QueuedHandover queued([&] { ++handedOver; });  // nobody runs its work: a window thread busy or gone
  f.ctx.handover = &queued;
  std::stop_source stop;
  std::optional<ConsoleOutcome> out;
  std::thread connection([&] {
    out = serveConsoleMessage(body({2, 3, 4, 0, 0}), kPeer, f.ctx, stop.get_token(), {});
  });
  ASSERT_TRUE(test::pollUntil([&] { return handedOver > 0; }));  // the request waits for its turn
  stop.request_stop();
  connection.join();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->next, ConsoleOutcome::Next::Close);
}

TEST(ScreenshotTurns, OneAtATimeOthersWaitUpToTheirDeadlineOrStop) {
  ScreenshotTurn turn;
  const auto now = std::chrono::steady_clock::now();
  ASSERT_TRUE(turn.enter({}, now + 1s));
  EXPECT_FALSE(turn.enter({}, std::chrono::steady_clock::now() + 30ms));  // busy until its deadline

  std::stop_source stop;
  bool entered = true;
  std::atomic<pid_t> waiting = 0;
  std::thread waiter([&] {
    waiting = test::threadId();
    entered = turn.enter(stop.get_token(), std::chrono::steady_clock::now() + 60s);
  });
  EXPECT_TRUE(test::pollUntil([&] { return waiting != 0 && test::asleep(waiting); }));  // in its wait
  stop.request_stop();
  waiter.join();
  EXPECT_FALSE(entered);

  waiting = 0;
  std::thread next([&] {
    waiting = test::threadId();
    entered = turn.enter({}, std::chrono::steady_clock::now() + 60s);
  });
  EXPECT_TRUE(test::pollUntil([&] { return waiting != 0 && test::asleep(waiting); }));
  turn.leave();
  next.join();
  EXPECT_TRUE(entered);
}

}  // namespace
}  // namespace pelorin
