/*
 * Runs controller connection tests on the window thread by sending a CONNECT datagram and counting
 * wait passes until the reply flags show an answer. Attempt does one send and wait; LedConnect,
 * ControllerAnswers, LampTest and AutomaticTest build on it and differ only in how many attempts
 * they make and in lamp colours and follow-up requests. The reply flags belong to the link and are
 * shared with whatever sets them, so only one wait may run at a time. running_ is true for the
 * whole length of each test.
 */
#include "prefs/connection_test.h"

#include <string>

#include "link/datagrams.h"

namespace pelorin {
namespace {

// Marks a test running for its whole length, also when a callback throws.
class RunningFlag {
 public:
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

ConnectionTest::ConnectionTest(ControllerLink& link, const LedBuffers& leds, ProgressWindow& progress,
                               EventPump pump, Hooks hooks)
    : link_(link), leds_(leds), progress_(progress), pump_(std::move(pump)), hooks_(std::move(hooks)) {}

bool ConnectionTest::LedConnect(int LEDnr, int proba) {
  return Attempt(LEDnr, proba) == AttemptResult::Answered;
}

AttemptResult ConnectionTest::Attempt(int LEDnr, int proba) {
  // An out-of-range number returns before the progress window shows or any flag changes.
  if (LEDnr < 1 || LEDnr > 3) return AttemptResult::NoController;
  const auto& led = leds_.LEDS[static_cast<std::size_t>(LEDnr)];
  progress_.InitModal(0, ReplyWaitRounds,
                      "Test " + std::to_string(proba) + " połączenia z " + led.IPString.utf8());
  ReplyFlags& f = link_.Flags();
  f.CONNECT_PROCESS = true;
  f.CONNECT_RECEIVE = false;
  // The uint8_t cast wraps the handle, so 255 becomes 0, and each attempt gets a fresh handle.
  f.CONNECT_HANDLE = static_cast<std::uint8_t>(f.CONNECT_HANDLE + 1);
  f.CONNECT_HANDLE_RECEIVE = f.CONNECT_HANDLE;
  // Every way out below clears the wait flags and hides the progress window.
  struct EndOfWait {
    ReplyFlags& f;
    ProgressWindow& progress;
    ~EndOfWait() {
      f.CONNECT_PROCESS = false;
      f.CONNECT_RECEIVE = false;
      f.CONNECT_USE = false;
      progress.Hide();
    }
  } end{f, progress_};

  link_.SendDatagram(led.IPString.bytes(), buildCONNECT(f.CONNECT_HANDLE));

  int passes = 0;
  bool cancelled = false;
  while (!f.CONNECT_RECEIVE) {
    if (pump_.processEvents) pump_.processEvents();
    if (pump_.sleepOneMs) pump_.sleepOneMs();
    ++passes;
    progress_.PosModal(passes);
    if (progress_.Status()) {
      cancelled = true;
      // Pushing passes past the limit makes the check below end the wait in this same pass.
      passes = ReplyWaitRounds + 1;
    }
    // With ReplyWaitRounds at 1000, silence is reported after pass 1001.
    if (passes > ReplyWaitRounds) return cancelled ? AttemptResult::Cancelled : AttemptResult::Silent;
  }
  // A reply arrived; only a matching echoed handle counts as an answer.
  return f.CONNECT_HANDLE_RECEIVE == f.CONNECT_HANDLE ? AttemptResult::Answered : AttemptResult::WrongHandle;
}

bool ConnectionTest::ControllerAnswers(int LEDnr) {
  const RunningFlag running(running_);
  for (int proba = 1; proba <= ConnectAttempts; ++proba)
    if (LedConnect(LEDnr, proba)) return true;
  return false;
}

bool ConnectionTest::LampTest(int n) {
  const RunningFlag running(running_);
  lamp(n, LampColour::Black);
  bool answered = false;
  for (int proba = 1; proba <= ConnectAttempts && !answered; ++proba) {
    const AttemptResult r = Attempt(n, proba);
    answered = r == AttemptResult::Answered;
    if (r == AttemptResult::Cancelled) break;  // one "Anuluj" ends the whole test
  }
  if (!answered) {
    lamp(n, LampColour::Red);
    return false;
  }
  lamp(n, LampColour::Green);
  link_.Send_GetInfo(n);
  link_.WaitPasses(InfoGapRounds);
  link_.Send_GetPoziomyJasnosci(n);
  link_.WaitPasses(InfoGapRounds);
  link_.Send_GetJasnosc(n);
  if (hooks_.setTestNumber) hooks_.setTestNumber(n);
  return true;
}

int ConnectionTest::AutomaticTest() {
  const RunningFlag running(running_);
  const int k = counter_;
  lamp(k, LampColour::Grey);
  for (int i = 0; i < AutomaticTestDelayMs; ++i)
    if (pump_.sleepOneMs) pump_.sleepOneMs();
  lamp(k, LedConnect(k, 1) ? LampColour::Green : LampColour::Red);
  // Alternates controllers: 1 then 2, then back to 1.
  counter_ = k + 1 > 2 ? 1 : k + 1;
  return k;
}

}  // namespace pelorin
