#include "platform/qt_handover.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/poll_until.h"

namespace pelorin {
namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "platform_qt_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// Processes window-thread events until `done` or a generous deadline has passed.
template <class F>
void pumpUntil(F done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < test::kGenerousDeadline.count())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs `action` on the window thread when a caller's work has been queued there, just before it
// would run: the moment a caller is certainly waiting for work not yet started.
class WhenWorkArrives final : public QObject {
 public:
  WhenWorkArrives(QObject& handover, std::function<void()> action) : action_(std::move(action)) {
    handover.installEventFilter(this);
  }
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::MetaCall && !done) {
      done = true;
      action_();
    }
    return false;
  }
  bool done = false;

 private:
  std::function<void()> action_;
};

TEST(QtWindowThreadHandover, WorkRunsOnTheWindowThreadAndTheCallerWaitsForIt) {
  app();
  QtWindowThreadHandover handover;
  const QThread* windowThread = QThread::currentThread();
  const QThread* ranOn = nullptr;
  int value = 0;
  auto caller = std::async(std::launch::async, [&] {
    const bool ok = handover.runAndWait([&] {
      ranOn = QThread::currentThread();
      value = 42;
    });
    return std::make_pair(ok, value);  // read after the wait: the work must be complete
  });
  pumpUntil([&] { return caller.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  const auto [ok, seen] = caller.get();
  EXPECT_TRUE(ok);
  EXPECT_EQ(seen, 42);
  EXPECT_EQ(ranOn, windowThread);
}

TEST(QtWindowThreadHandover, CallOnTheWindowThreadRunsAtOnce) {
  app();
  QtWindowThreadHandover handover;
  bool ran = false;
  EXPECT_TRUE(handover.runAndWait([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(QtWindowThreadHandover, ShutDownReleasesWaitingCallersWithoutRunningTheirWork) {
  app();
  QtWindowThreadHandover handover;
  std::atomic<bool> ran = false;
  // The window thread stops without processing that work.
  WhenWorkArrives arrival(handover, [&] { handover.shutDown(); });
  auto caller = std::async(std::launch::async, [&] { return handover.runAndWait([&] { ran = true; }); });
  pumpUntil([&] { return arrival.done; });
  ASSERT_TRUE(arrival.done);
  ASSERT_EQ(caller.wait_for(test::kGenerousDeadline), std::future_status::ready);
  EXPECT_FALSE(caller.get());
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);

  // Later calls are refused at once, from any thread.
  EXPECT_FALSE(handover.runAndWait([] {}));
  EXPECT_FALSE(std::async(std::launch::async, [&] { return handover.runAndWait([] {}); }).get());
}

TEST(QtWindowThreadHandover, AStopRequestWithdrawsWorkNotYetStarted) {
  app();
  QtWindowThreadHandover handover;
  std::stop_source stop;
  std::atomic<bool> ran = false;
  // As a receiver's owner does before joining it on the window thread.
  WhenWorkArrives arrival(handover, [&] { stop.request_stop(); });
  auto caller = std::async(std::launch::async,
                           [&] { return handover.runAndWait([&] { ran = true; }, stop.get_token()); });
  pumpUntil([&] { return arrival.done; });
  ASSERT_TRUE(arrival.done);
  ASSERT_EQ(caller.wait_for(test::kGenerousDeadline), std::future_status::ready);
  EXPECT_FALSE(caller.get());
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(handover.runAndWait([] {}));  // the hand-over itself stays open
}

// Work that throws: its caller is released with false, and the error is said once, by the
// hand-over, whether the work was queued from another thread or ran at once on the window thread.
TEST(QtWindowThreadHandover, WorkThatThrowsIsSaidOnceAndItsCallerGetsFalse) {
  app();
  for (const bool fromAnotherThread : {true, false}) {
    SCOPED_TRACE(fromAnotherThread ? "from another thread" : "on the window thread");
    std::vector<std::string> said;
    QtWindowThreadHandover handover([&](std::string_view what) { said.emplace_back(what); });
    const auto work = [] { throw std::runtime_error("boom"); };
    bool ok = true;
    if (fromAnotherThread) {
      auto caller = std::async(std::launch::async, [&] { return handover.runAndWait(work); });
      pumpUntil([&] { return caller.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
      ok = caller.get();
    } else {
      ok = handover.runAndWait(work);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, std::vector<std::string>{"boom"});
    EXPECT_TRUE(handover.runAndWait([] {}));  // the hand-over goes on taking work
  }
}

}  // namespace
}  // namespace pelorin
