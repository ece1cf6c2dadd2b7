/*
 * Passes screenshot, click and key calls to whichever window is attached, through a Call guard
 * that copies the window pointer under the mutex, counts itself in inFlight_ and links the
 * caller's stop token with the attachment's detach token. detach() clears the pointer, requests
 * the detach stop and then waits on idle_ until inFlight_ is back to zero. attach() first detaches
 * the previous attachment, then installs the new window with a fresh stop source and a new number.
 */
#include "netsvc/console_window_slot.h"

#include <functional>
#include <optional>
#include <stop_token>

namespace pelorin {

// One call into the attached window: counted while it runs, and stopped by either the caller's
// token or the window's detachment.
class ConsoleWindowSlot::Call {
 public:
  // With no window attached the Call stays empty: it is not counted and registers no callbacks, so
  // its destructor does nothing.
  Call(ConsoleWindowSlot& slot, const std::stop_token& cancel) : slot_(slot) {
    std::stop_token detached;
    {
      std::lock_guard lock(slot_.mutex_);
      window_ = slot_.window_;
      if (window_ == nullptr) return;
      ++slot_.inFlight_;
      // Taken under the same lock as window_, so the token belongs to that window's attachment
      // even if a later attach replaces detached_.
      detached = slot_.detached_.get_token();
    }
    // If a token is already stopped, its callback runs right here, so the call starts out stopped.
    byCaller_.emplace(cancel, [this] { stop_.request_stop(); });
    byDetach_.emplace(detached, [this] { stop_.request_stop(); });
  }
  ~Call() {
    if (window_ == nullptr) return;
    // The callbacks go before the count: a detach that sees no call left has nothing to wait for.
    byDetach_.reset();
    byCaller_.reset();
    std::lock_guard lock(slot_.mutex_);
    if (--slot_.inFlight_ == 0) slot_.idle_.notify_all();
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  [[nodiscard]] ConsoleWindow* window() const { return window_; }
  // The token the window sees, stopped by the caller's cancel or by the detach, whichever comes
  // first.
  [[nodiscard]] std::stop_token token() const { return stop_.get_token(); }

 private:
  using Forward = std::function<void()>;
  ConsoleWindowSlot& slot_;
  ConsoleWindow* window_ = nullptr;
  std::stop_source stop_;
  std::optional<std::stop_callback<Forward>> byCaller_;
  std::optional<std::stop_callback<Forward>> byDetach_;
};

// Detaches the current attachment, so a call still inside a window is waited out before the
// members go.
ConsoleWindowSlot::~ConsoleWindowSlot() {
  std::uint64_t current = 0;
  {
    std::lock_guard lock(mutex_);
    current = attachment_;
  }
  detach(current);
}

Attachment ConsoleWindowSlot::attach(ConsoleWindow& window) {
  std::uint64_t previous = 0;
  {
    std::lock_guard lock(mutex_);
    previous = attachment_;
  }
  // Outside the lock, because detach locks and waits itself. With nothing attached, detach returns
  // at once.
  detach(previous);
  std::uint64_t mine = 0;
  {
    std::lock_guard lock(mutex_);
    window_ = &window;
    // The old source is already stopped; calls into the new window must not start out stopped.
    detached_ = std::stop_source();
    // Each attach gets the next number. A token from attach 1 that is dropped after attach 2 finds
    // 1 != 2 and does nothing.
    mine = ++attachment_;
  }
  return Attachment([this, mine] { detach(mine); });
}

void ConsoleWindowSlot::detach(std::uint64_t attachment) {
  std::stop_source stop;
  {
    std::lock_guard lock(mutex_);
    // A stale number or an empty slot returns without waiting, so a second detach of the same
    // attachment is harmless.
    if (attachment != attachment_ || window_ == nullptr) return;
    window_ = nullptr;
    // The copy shares the stop state, so stopping it reaches the tokens the calls hold.
    stop = detached_;
  }
  // Outside the lock: the stop runs the calls' withdrawals, which take the hand-over's lock.
  stop.request_stop();
  std::unique_lock lock(mutex_);
  // Each Call drops its callbacks before its decrement, so no callback touches a Call after this
  // wait ends.
  idle_.wait(lock, [this] { return inFlight_ == 0; });
}

std::optional<std::vector<std::uint8_t>> ConsoleWindowSlot::screenshot(std::stop_token cancel) {
  const Call call(*this, cancel);
  if (call.window() == nullptr) return std::nullopt;
  return call.window()->screenshot(call.token());
}

void ConsoleWindowSlot::click(ClickPoint at, MouseButton button, std::stop_token cancel) {
  const Call call(*this, cancel);
  if (call.window() != nullptr) call.window()->click(at, button, call.token());
}

void ConsoleWindowSlot::keyPress(std::uint8_t virtualKey, std::stop_token cancel) {
  const Call call(*this, cancel);
  if (call.window() != nullptr) call.window()->keyPress(virtualKey, call.token());
}

}  // namespace pelorin
